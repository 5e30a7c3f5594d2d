// Programs run with their input, output and time limit, and the espeak-ng voices, for real.
#include "platform/speech_voices.h"

#include "fakes/temp_dir.h"
#include "platform/run_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

namespace trovalen::platform {
namespace {

using namespace std::chrono_literals;

std::filesystem::path script(const testing::TempDir& dir, std::string_view name, std::string_view body) {
  const auto path = dir / name;
  testing::write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(RunProgram, InputOutputExitCodeAndLimits) {
  ProgramRun cat{"cat", {}, "bonjour\n", 1024, 10s};
  auto echoed = run_program(cat);
  ASSERT_TRUE(echoed) << echoed.error().detail;
  EXPECT_EQ(echoed->output, "bonjour\n");
  EXPECT_EQ(echoed->exit_code, 0);

  testing::TempDir dir;
  // A program that leaves without reading its input: the write fails, this process lives on.
  ProgramRun leaves{script(dir, "leaves", "echo non >&2; exit 3"), {}, std::string(1 << 20, 'x'), 1024, 10s};
  auto left = run_program(leaves);
  ASSERT_TRUE(left) << left.error().detail;
  EXPECT_EQ(left->exit_code, 3);
  EXPECT_EQ(left->errors, "non\n");

  ProgramRun big{"cat", {}, std::string(5000, 'y'), 4096, 10s};
  auto too_large = run_program(big);
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error().kind, ProgramFailureKind::too_large);

  // A stuck program is killed at its limit, even once it closed its output.
  for (std::string_view body : {"exec sleep 30", "exec >&- 2>&-; exec sleep 30"}) {
    const auto started = std::chrono::steady_clock::now();
    auto stuck = run_program(ProgramRun{script(dir, "stuck", body), {}, {}, 1024, 200ms});
    ASSERT_FALSE(stuck) << body;
    EXPECT_EQ(stuck.error().kind, ProgramFailureKind::timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "killed, not waited for";
  }

  auto missing = run_program(ProgramRun{"trovalen-no-such-program", {}, {}, 1024, 1s});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ProgramFailureKind::not_found);
}

TEST(RunProgram, RunsInAFolderOfItsOwnWithItsOutputDiscardedAndTheEndOfItsErrorsKept) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "ici");
  ProgramRun run{script(dir, "where",
                        "pwd >&2; yes sortie | head -c 100000; i=0; while [ $i -lt 600 ]; do "
                        "echo ligne-$i >&2; i=$((i+1)); done; echo fin >&2"),
                 {},
                 {},
                 16,
                 10s};
  run.working_directory = dir / "ici";
  run.discard_output = true;
  run.keep_last_errors = true;
  auto ran = run_program(run);
  ASSERT_TRUE(ran) << ran.error().detail;  // far more output than the cap, none of it read
  EXPECT_TRUE(ran->output.empty());
  EXPECT_EQ(ran->errors.size(), 4096u);
  EXPECT_TRUE(ran->errors.ends_with("ligne-599\nfin\n"));
  run.keep_last_errors = false;
  auto first = run_program(run);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->errors.starts_with((dir / "ici").string() + "\n"));
}

TEST(EspeakVoices, ListingReadAsTaggedVoicesSortedByLanguageThenName) {
  const std::string listing =
      "Pty Language       Age/Gender VoiceName          File                 Other Languages\n"
      " 5  fr-fr           --/M      French_(France)    roa/fr               (fr 5)\n"
      " 2  en-us           --/F      English_(America)  gmw/en-US            (en 3)\n"
      " 5  en-gb-x-rp      --/M      English_(Received_Pronunciation) gmw/en-GB-x-rp       (en-gb 4)(en 5)\n"
      " 5  chr-US-Qaaa-x-west --/M      Cherokee_          iro/chr\n"
      " 5  cmn-latn-pinyin --/-      Chinese_(Mandarin,_latin_as_Pinyin) sit/cmn-Latn-pinyin  (zh-cmn 5)\n"
      "broken line\n";
  const auto voices = parse_espeak_voice_list(listing);
  ASSERT_EQ(voices.size(), 5u);
  EXPECT_EQ(voices[0], (SystemVoice{"Cherokee_", "Cherokee", "chr-US-Qaaa-x-west", VoiceGender::male}));
  EXPECT_EQ(voices[1].lang, "cmn-Latn-pinyin");
  EXPECT_EQ(voices[1].gender, VoiceGender::unknown);
  EXPECT_EQ(voices[2].lang, "en-GB-x-rp");
  EXPECT_EQ(voices[3], (SystemVoice{"English_(America)", "English (America)", "en-US", VoiceGender::female}));
  EXPECT_EQ(voices[4].lang, "fr-FR");
  EXPECT_EQ(espeak_language_tag("es-419"), "es-419");
  EXPECT_EQ(espeak_language_tag("PT-br"), "pt-BR");
}

// espeak-ng itself, as the application runs it.
TEST(EspeakVoices, RealProgramListsAndSpeaksFrench) {
  auto voices = system_speech_voices();
  auto list = voices->list_voices();
  ASSERT_TRUE(list) << list.error().detail;
  const auto french = std::find_if(list->begin(), list->end(), [](const SystemVoice& v) { return v.lang == "fr-FR"; });
  ASSERT_NE(french, list->end());

  auto wav = voices->synthesize(french->id, "Bonjour à tous [[h@'loU]] <speak>!</speak>", 100, 0);
  ASSERT_TRUE(wav) << wav.error().detail;
  ASSERT_GT(wav->size(), 1000u);
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  EXPECT_EQ(wav->substr(8, 4), "WAVE");
  auto le32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>((*wav)[at + k]);
    return v;
  };
  EXPECT_EQ(le32(4), wav->size() - 8) << "the stream's placeholder sizes are set";
  EXPECT_EQ(le32(40), wav->size() - 44);

  auto fast = voices->synthesize(french->id, "Bonjour à tous", 200, 50);
  ASSERT_TRUE(fast);
  EXPECT_LT(fast->size(), wav->size());

  auto unknown = voices->synthesize("french", "Bonjour", 100, 0);
  ASSERT_FALSE(unknown) << "a name espeak-ng did not list never reaches it";
  EXPECT_EQ(unknown.error().kind, SpeechFailureKind::voice_not_found);
  auto option = voices->synthesize("--help", "Bonjour", 100, 0);
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error().kind, SpeechFailureKind::voice_not_found);
}

// What reaches the program: the listed voice's file after -v, the rate and pitch on its scales,
// and the text on standard input with its brackets made spaces (espeak reads "[[...]]" as
// phoneme codes); markup is not switched on.
TEST(EspeakVoices, TheProgramGetsAListedVoiceAndPlainText) {
  testing::TempDir dir;
  // Named as a TMPDIR may make a test's folder: the script must take it as one word.
  const auto seen = dir / "vu d'essai.txt";
  const std::string out = testing::shell_word(seen.string());
  const auto program = script(dir, "espeak", R"(if [ "$1" = "--voices" ]; then
  echo "Pty Language Age/Gender VoiceName File"
  echo " 5  fr-fr --/M French_(France) roa/fr"
  exit 0
fi
echo "$@" > )" + out + R"(
cat >> )" + out + R"(
printf 'RIFF\044\000\000\000WAVEfmt ')");
  auto voices = system_speech_voices({.program = program});
  auto wav = voices->synthesize("French_(France)", "Salut [[h@'loU]] <speak>x</speak>", 200, -50);
  ASSERT_TRUE(wav) << wav.error().detail;
  EXPECT_EQ(testing::read_file(seen), "--stdout -b 1 -v roa/fr -s 350 -p 0\nSalut   h@'loU   <speak>x</speak>");
}

TEST(EspeakVoices, MissingOrStuckProgram) {
  auto missing = system_speech_voices({.program = "/nonexistent/espeak-ng"});
  auto list = missing->list_voices();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().kind, SpeechFailureKind::unsupported);

  testing::TempDir dir;
  const auto stuck = script(dir, "espeak", R"(if [ "$1" = "--voices" ]; then
  echo "Pty Language Age/Gender VoiceName File"
  echo " 5  fr-fr --/M French_(France) roa/fr"
  exit 0
fi
exec sleep 30)");
  auto hanging = system_speech_voices({.program = stuck, .time_limit = 300ms});
  auto wav = hanging->synthesize("French_(France)", "Bonjour", 100, 0);
  ASSERT_FALSE(wav);
  EXPECT_EQ(wav.error().kind, SpeechFailureKind::timed_out);
}

}  // namespace
}  // namespace trovalen::platform
