// A stand-in for the Piper speech program, for tests: it takes the same command line and reads
// one line of text on its standard input, notes what it was given in the file that the
// environment variable FAKE_PIPER_LOG names (its arguments, its folder and its input, as JSON
// lines), and answers by what the text holds:
//   "dors"       sleeps a minute (a program that hangs);
//   "erreur"     writes 500 "é" then "fin" on its standard error and exits with 1;
//   "muet"       exits with 0 without writing a sound;
//   "énorme"     writes a sound file of 16 MiB and one byte, "limite" one of exactly 16 MiB;
//   "pas un son" writes a file that is no WAV;
// anything else: a WAV of half a second of a 440 Hz tone, mono 16-bit at 22,050 Hz.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void put(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string wav_header(std::uint32_t data_bytes) {
  std::string out = "RIFF";
  put(out, 36 + data_bytes, 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  put(out, 1, 2);
  put(out, 1, 2);
  put(out, 22'050, 4);
  put(out, 44'100, 4);
  put(out, 2, 2);
  put(out, 16, 2);
  out += "data";
  put(out, data_bytes, 4);
  return out;
}

std::string tone() {
  std::string samples;
  for (int k = 0; k < 11'025; ++k) {
    const double v = 0.5 * std::sin(2 * 3.141592653589793 * 440 * k / 22'050.0);
    put(samples, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767)), 2);
  }
  return wav_header(static_cast<std::uint32_t>(samples.size())) + samples;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string output;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--output_file") output = args[i + 1];
  }
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  if (const char* log = std::getenv("FAKE_PIPER_LOG"); log && *log) {
    char folder[4096] = {};
    if (::getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
    std::string line = "{\"args\":[";
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "," : "") + json_string(args[i]);
    line += "],\"folder\":" + json_string(folder) + ",\"input\":" + json_string(input) + "}\n";
    std::ofstream(log, std::ios::app) << line;
  }
  auto holds = [&input](const char* word) { return input.find(word) != std::string::npos; };
  if (holds("dors")) {
    std::this_thread::sleep_for(std::chrono::minutes(1));
    return 0;
  }
  if (holds("erreur")) {
    std::string text;
    for (int i = 0; i < 500; ++i) text += "é";
    std::cerr << text << "fin";
    return 1;
  }
  if (holds("muet") || output.empty()) return 0;
  std::string bytes;
  if (holds("énorme") || holds("limite")) {
    const std::uint32_t total = 16u * 1024 * 1024 + (holds("énorme") ? 1 : 0);
    bytes = wav_header(total - 44);
    bytes.resize(total, '\0');
  } else if (holds("pas un son")) {
    bytes = std::string(100, 'b');
  } else {
    bytes = tone();
  }
  std::ofstream(output, std::ios::binary) << bytes;
  return 0;
}
