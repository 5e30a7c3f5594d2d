#include "screens/play.h"

#include "base/json.h"

namespace trovalen::screens {
namespace {

void write_rect(json::Writer& out, std::string_view key, const std::array<std::uint32_t, 4>& rect) {
  out.key(key).begin_array();
  for (const std::uint32_t value : rect) out.u64(value);
  out.end_array();
}

void write_layout(json::Writer& out, const AnimationLayout& layout) {
  out.begin_object();
  out.field("video_w", layout.video_w);
  out.field("video_h", layout.video_h);
  out.field("w", layout.w);
  out.field("h", layout.h);
  write_rect(out, "rgb", layout.rgb);
  write_rect(out, "alpha", layout.alpha);
  out.field("frames", layout.frames);
  out.field("has_audio", layout.has_audio);
  out.end_object();
}

}  // namespace

std::string play_json(const ScreenPlay& play) {
  std::string text;
  text.reserve(256);
  json::Writer out(text, json::Writer::Form::compact);
  out.begin_object();
  out.field("seq", play.seq);
  out.field("screen", play.screen);
  out.field("item", play.item);
  out.field("kind", media_kind_name(play.kind));
  out.field("src", play.src);
  out.field("duration_ms", play.duration_ms);
  out.key("display").raw(json::to_compact(json::to_json(play.display)));
  out.nullable("user", play.user);
  out.field("test", play.test);
  if (play.config) {
    out.key("config");
    write_layout(out, *play.config);
  }
  out.omitted_unless("gift", play.gift);
  if (play.count >= 2) out.field("count", play.count);
  out.end_object();
  return text;
}

json::Json layout_json(const AnimationLayout& layout) {
  std::string text;
  json::Writer out(text, json::Writer::Form::compact);
  write_layout(out, layout);
  return json::parse_strict(text).value_or(json::Json());
}

}  // namespace trovalen::screens
