#include "overlay_store/style.h"

#include "base/json.h"

#include <gtest/gtest.h>

namespace trovalen::overlay_store {
namespace {

std::string read_back(std::string_view style_json) {
  return json::to_compact(write_overlay_style(parse_overlay_style(json::parse_strict(style_json).value())));
}

// What one input style reads as, in the written form.
struct StyleCase {
  const char* input;
  const char* written;
};

TEST(OverlayStyleReading, EachFieldReadsOnItsOwnAndIsBroughtIntoRange) {
  const StyleCase cases[] = {
      {"null", "{}"},
      {"\"x\"", "{}"},
      {"[1]", "{}"},
      {"{}", "{}"},
      {R"({"scale": 10})", R"({"scale":50})"},
      {R"({"scale": 1000})", R"({"scale":200})"},
      {R"({"scale": 99.5})", R"({"scale":100})"},
      {R"({"scale": "120"})", "{}"},
      {R"({"scale": 49.5, "bg_angle": -0.5})", R"({"scale":50,"bg_angle":0})"},
      {R"({"title_size": 400})", R"({"title_size":400})"},
      {R"({"letter_spacing": -2.5})", R"({"letter_spacing":-2})"},
      {R"({"letter_spacing": 10.4})", R"({"letter_spacing":10})"},
      {R"({"letter_spacing": -1.5})", R"({"letter_spacing":-2})"},
      {R"({"card_opacity": 1e300, "outline_width": true})", R"({"card_opacity":100})"},
      {R"({"accent": "#FFAA00"})", R"({"accent":"#ffaa00"})"},
      {R"({"accent": "#fa0", "text": "ffaa00", "card": " #ffaa00", "secondary": "#ffaa0g", "bg_color2": null})", "{}"},
      {R"({"accent": "#ffaa00 "})", "{}"},
      {R"({"font_title": "Bebas_Neue", "font_text": "gloria_hallelujah"})", R"({"font_text":"gloria_hallelujah"})"},
      {R"({"font_title": "bebas_neue"})", R"({"font_title":"bebas_neue"})"},
      {R"({"density": {"compact": null}, "bg_mode": "pattern", "anim_in": "Zoom"})", R"({"bg_mode":"pattern"})"},
      {R"({"shadow": true})", R"({"shadow_mode":"soft"})"},
      {R"({"shadow": false, "shadow_mode": "sparkle"})", R"({"shadow_mode":"none"})"},
      {R"({"shadow": false, "shadow_mode": "glow"})", R"({"shadow_mode":"glow"})"},
      {R"({"shadow": 1})", "{}"},
      {R"({"uppercase": 1, "italic": true, "other": 3})", "{}"},
      {R"({"align": "right", "scale": 120})", R"({"scale":120,"align":"right"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_back(c.input), c.written);
  }
}

TEST(OverlayStyleReading, ElementOverridesKeepOnlyKnownElementsWithAField) {
  const StyleCase cases[] = {
      {R"({"elements": {"nick": {}, "Nick": {"visible": false}, "foo": {"visible": false}, "value": 3}})", "{}"},
      {R"({"elements": {"nick": {"shadow": true}}})", "{}"},
      {R"({"elements": [{"visible": false}]})", "{}"},
      {R"({"elements": {"value": {"x": 1}, "avatar": {"y": 2}, "nick": {"rotate": 1}}})",
       R"({"elements":{"avatar":{"y":2},"nick":{"rotate":1},"value":{"x":1}}})"},
      {R"({"elements": {"nick": {"x": -1000, "rotate": 30.6, "outline_width": 12, "width": 5}}})",
       R"({"elements":{"nick":{"x":-800,"rotate":20,"width":20,"outline_width":12}}})"},
      {R"({"elements": {"nick": {"weight": 749}, "rank": {"weight": 750}, "count": {"weight": 1000},
           "hl": {"weight": 40}, "tag": {"weight": 149}, "text": {"weight": 150}}})",
       R"({"elements":{"count":{"weight":900},"hl":{"weight":100},"nick":{"weight":700},"rank":{"weight":800},)"
       R"("tag":{"weight":100},"text":{"weight":200}}})"},
      {R"({"elements": {"card": {"opacity": 50, "visible": false, "font": "rye", "shadow": "glow", "bg": "#ABCDEF"}}})",
       R"({"elements":{"card":{"visible":false,"bg":"#abcdef","font":"rye","shadow":"glow","opacity":50}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read_back(c.input), c.written);
  }
}

TEST(OverlayStyleReading, AWrittenStyleReadsBackToTheSameRecord) {
  const Json full = json::parse_strict(R"({
      "scale": 120, "title_size": 80, "nick_size": 90, "gift_size": 100, "avatar_size": 110, "number_size": 120,
      "bar_size": 130, "font_title": "orbitron", "font_text": "poppins", "accent": "#00e5ff", "text": "#ffffff",
      "secondary": "#ff2bd6", "card": "#07021a", "card_opacity": 80, "outline_color": "#000000",
      "outline_width": 2, "density": "ultra", "background": "none", "bg_mode": "gradient", "bg_color2": "#111111",
      "bg_angle": 90, "bg_pattern": "checks", "border_width": 2, "border_color": "#00e5ff", "radius": 18,
      "shadow_mode": "offset", "shadow_color": "#222222", "anim_in": "zoom", "anim_out": "none",
      "anim_speed": 150, "avatar_shape": "hidden", "uppercase": false, "letter_spacing": -1, "align": "center",
      "elements": {"hl": {"visible": true, "size": 60, "x": -3, "y": 4, "rotate": -5, "width": 90,
        "color": "#010203", "bg": "#040506", "bg_opacity": 10, "font": "kalam", "weight": 600, "italic": true,
        "uppercase": true, "outline_width": 7, "outline_color": "#070809", "shadow": "none",
        "shadow_color": "#0a0b0c", "radius": 4, "opacity": 99}}})")
                        .value();
  const OverlayStyle style = parse_overlay_style(full);
  EXPECT_EQ(write_overlay_style(style), full) << "every field is kept, in declaration order";
  EXPECT_EQ(json::to_compact(write_overlay_style(style)), json::to_compact(full));
  EXPECT_EQ(parse_overlay_style(write_overlay_style(style)), style);
  EXPECT_EQ(json::to_compact(write_overlay_style(OverlayStyle{})), "{}");
}

}  // namespace
}  // namespace trovalen::overlay_store
