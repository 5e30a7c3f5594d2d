#include "overlay/pages.h"

#include "overlay/assets.h"
#include "overlay/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trovalen::overlay {
namespace {

QueryMap query(std::initializer_list<std::pair<const std::string, std::string>> pairs) { return QueryMap(pairs); }

TEST(OverlayPages, RecognisesKeyedPageIds) {
  EXPECT_EQ(parse_scene_page_id("scene-0a1b2c3d"), "0a1b2c3d");
  EXPECT_FALSE(parse_scene_page_id("scene-0A1B2C3D"));
  EXPECT_FALSE(parse_scene_page_id("scene-0a1b2c3"));
  EXPECT_FALSE(parse_scene_page_id("scene-0a1b2c3de"));
  EXPECT_FALSE(parse_scene_page_id("scene-0a1b2c3g"));
  EXPECT_EQ(parse_gift_board_page_id("classement-cadeau-12345678"), "12345678");
  EXPECT_EQ(parse_share_page_id("partage-abcdef01"), "abcdef01");
  EXPECT_TRUE(is_instance_id("mon-overlay-1"));
  EXPECT_FALSE(is_instance_id(std::string(41, 'a')));
  EXPECT_FALSE(is_instance_id("Abc"));
  EXPECT_FALSE(is_instance_id("a_b"));
}

TEST(OverlayPages, ReadsQueryFlags) {
  EXPECT_TRUE(preview_flags(query({{"apercu", "1"}})).apercu);
  EXPECT_FALSE(preview_flags(query({{"apercu", "true"}})).apercu);
  EXPECT_FALSE(preview_flags(query({{"fige", "1"}})).fige);
  EXPECT_TRUE(preview_flags(query({{"apercu", "1"}, {"fige", "1"}})).fige);

  auto top = top_page_query(query({{"periode", "semaine"}, {"design", "78"}, {"lignes", "10"}}));
  EXPECT_EQ(top.periode, "semaine");
  EXPECT_EQ(top.design, 78);
  EXPECT_EQ(top.lignes, 10);
  for (const char* design : {"0", "79", "300", "-3", "abc", "+", ""}) {
    EXPECT_EQ(top_page_query(query({{"design", design}})).design, 1) << design;
  }
  EXPECT_EQ(top_page_query(query({{"lignes", "+7"}})).lignes, 7);
  EXPECT_EQ(top_page_query(query({{"lignes", "11"}})).lignes, 5);
  auto none = top_page_query({});
  EXPECT_EQ(none.periode, "zeza");
  EXPECT_FALSE(none.apercu);

  EXPECT_EQ(parse_page_params(query({{"apercu", "1"}, {"effet", "42"}})).effet, 42u);
  EXPECT_FALSE(parse_page_params(query({{"effet", "42"}})).effet);
  for (const char* effet : {"+42", "", "123456789012345678901", "18446744073709551616"}) {
    EXPECT_FALSE(parse_page_params(query({{"apercu", "1"}, {"effet", effet}})).effet) << effet;
  }
  EXPECT_EQ(parse_page_params(query({{"ecran", "0a1b2c3d"}})).ecran, "0a1b2c3d");
  EXPECT_FALSE(parse_page_params(query({{"ecran", "0A1B2C3D"}})).ecran);
  EXPECT_TRUE(half_page_mode(query({{"moitie", "bas"}})));
  EXPECT_FALSE(half_page_mode(query({{"moitie", "milieu"}})));
}

TEST(OverlayPages, RendersTemplatesAndTheBlankPage) {
  EXPECT_EQ(blank_page().size(), 173u);
  auto absent = render_scene_page(SceneKind::scene, "0a1b2c3d", {}, {});
  EXPECT_EQ(absent.body, blank_page());
  EXPECT_EQ(absent.headers.get("Content-Security-Policy"), page_policy(PagePolicy::a));
  auto preview = render_scene_page(SceneKind::legend, "0a1b2c3d", query({{"apercu", "1"}}), {});
  EXPECT_NE(preview.body.find("data-page=\"legende-0a1b2c3d\""), std::string::npos);
  EXPECT_NE(preview.body.find("data-apercu=\"1\""), std::string::npos);

  auto creation = render_creation_page("0a1b2c3d", {}, [](std::string_view key) { return key == "0a1b2c3d"; });
  EXPECT_EQ(creation.headers.get("Content-Security-Policy"), page_policy(PagePolicy::b));
  EXPECT_NE(creation.body.find("data-page=\"creation-0a1b2c3d\""), std::string::npos);
  EXPECT_EQ(creation.body.find("{{"), std::string::npos);
  auto shared = render_shared_creation_page("12345678", {}, true);
  EXPECT_NE(shared.body.find("data-page=\"partage-12345678\""), std::string::npos);

  auto top =
      render_top_page(*page_template("top.html"), TopBoard::tapoteurs, top_page_query(query({{"design", "12"}})));
  EXPECT_NE(top.find("class=\"d12 b-tapoteurs\""), std::string::npos);
  EXPECT_NE(top.find("data-design=\"12\""), std::string::npos);
  EXPECT_NE(top.find("data-board=\"tapoteurs\""), std::string::npos);

  auto widget = render_widget_page(*page_template("widget.html"), "abc", "tap_card", 79, true);
  EXPECT_NE(widget.find("class=\"d1 k-tap_card\""), std::string::npos);
  EXPECT_EQ(widget.find("{{"), std::string::npos);

  auto board_absent = render_gift_board_page({}, "0a1b2c3d", {});
  EXPECT_EQ(board_absent.body, blank_page());
  auto board_preview = render_gift_board_page({}, "0a1b2c3d", query({{"apercu", "1"}}));
  EXPECT_NE(board_preview.body.find("classement-cadeau-0a1b2c3d"), std::string::npos);

  // The policies differ only where their pages need it.
  EXPECT_EQ(page_policy(PagePolicy::a).find("frame-src"), std::string::npos);
  EXPECT_NE(page_policy(PagePolicy::b).find("media-src 'self'; frame-src 'self'; base-uri"), std::string::npos);
  EXPECT_NE(page_policy(PagePolicy::c).find("media-src 'self' blob:; frame-src 'self'"), std::string::npos);
  EXPECT_EQ(page_policy(PagePolicy::e).find("media-src"), std::string::npos);
  EXPECT_TRUE(page_policy(PagePolicy::a).starts_with("default-src 'none'; script-src 'self'"));
}

TEST(OverlayAssets, ServesEmbeddedFilesWithTheirTypes) {
  struct Case {
    std::string rest;
    unsigned status;
    std::string type;
  };
  std::vector<Case> cases = {
      {"watchdog.js", 200, "text/javascript; charset=utf-8"},
      {"fonts.css", 200, "text/css; charset=utf-8"},
      {"watch%64og.js", 200, "text/javascript; charset=utf-8"},
      // The files the build gathers from the font packages; their licences are embedded, not served.
      {"font-faces.css", 200, "text/css; charset=utf-8"},
      {"fonts/bangers-latin-400-normal.woff2", 200, "font/woff2"},
      {"fonts/inter-latin-ext-700-normal.woff2", 200, "font/woff2"},
      {"fonts/LICENSE-Inter.txt", 404, ""},
      {"fonts/bangers-latin-400-normal.WOFF2", 404, ""},
      {"WATCHDOG.JS", 404, ""},
      {"widget.html", 404, ""},
      {".keep", 404, ""},
      {"fonts", 404, ""},
      {"./watchdog.js", 404, ""},
      {"/watchdog.js", 404, ""},
      {"watchdog.js/", 404, ""},
      {"a/../watchdog.js", 404, ""},
      {std::string(198, 'a') + ".js", 404, ""},
      {"bad%zz.js", 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rest);
    auto response = serve_overlay_asset(c.rest);
    EXPECT_EQ(response.status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(response.headers.get("Content-Type"), c.type);
      EXPECT_EQ(response.headers.get("Cache-Control"), std::nullopt);
      EXPECT_FALSE(response.static_body.empty());
    }
  }
  // Every embedded file lies in byte order, so look-ups by exact name work.
  auto files = overlay_files();
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_LT(files[i - 1].path, files[i].path);
  // So do the generated ones, none of which a page folder shadows; each family's licence lies
  // beside its files.
  auto generated = overlay_generated_files();
  for (std::size_t i = 1; i < generated.size(); ++i) EXPECT_LT(generated[i - 1].path, generated[i].path);
  for (const auto& file : generated) {
    EXPECT_FALSE(std::binary_search(files.begin(), files.end(), file, [](const EmbeddedFile& a, const EmbeddedFile& b) {
      return a.path < b.path;
    })) << file.path;
    EXPECT_EQ(find_overlay_file(file.path), file.bytes) << file.path;
  }
  auto licence = find_overlay_file("fonts/LICENSE-Bangers.txt");
  ASSERT_TRUE(licence.has_value());
  EXPECT_NE(licence->find("SIL Open Font License"), std::string_view::npos);
}

// Files answer under their folder; the name inside the folder, which pages and stored pages named
// before, still answers: the same bytes, or for a script a module that re-exports the folder's
// one, so that a page importing both addresses runs the script once.
TEST(OverlayAssets, FilesAnswerUnderTheirFolderAndUnderTheirFormerName) {
  auto served = [](std::string_view rest) {
    Response response = serve_overlay_asset(rest);
    return std::pair{response.status, std::string(response.static_body)};
  };
  const auto watchdog = find_overlay_file("shared/watchdog.js");
  ASSERT_TRUE(watchdog.has_value());
  EXPECT_NE(watchdog->find("export function openStream"), std::string_view::npos);
  struct Case {
    std::string rest;
    unsigned status;
    std::string body;  // empty: the file's own bytes at `own`
    std::string own;
  };
  const std::vector<Case> cases = {
      {"shared/watchdog.js", 200, "", "shared/watchdog.js"},
      {"watchdog.js", 200, "export * from \"/o/assets/shared/watchdog.js\";\n", ""},
      {"gift-board/gift-board.js", 200, "", "gift-board/gift-board.js"},
      {"gift-board.js", 200, "export * from \"/o/assets/gift-board/gift-board.js\";\n", ""},
      {"shared/fonts.css", 200, "", "shared/fonts.css"},
      {"fonts.css", 200, "", "shared/fonts.css"},
      {"shared/team-badges/lv1.svg", 200, "", "shared/team-badges/lv1.svg"},
      {"team-badges/lv1.svg", 200, "", "shared/team-badges/lv1.svg"},
      {"sh%61red/watchdog.js", 200, "", "shared/watchdog.js"},
      // Files that moved into shared/ keep their former name.
      {"dock-profile.js", 200, "export * from \"/o/assets/shared/dock-profile.js\";\n", ""},
      {"gallery-model.js", 200, "export * from \"/o/assets/shared/gallery-model.js\";\n", ""},
      {"creation-rings.css", 200, "", "shared/creation-rings.css"},
      {"dock/dock-profile.js", 404, "", ""},
      // A file answers in its own folder only.
      {"kb/watchdog.js", 404, "", ""},
      {"shared/kb.css", 404, "", ""},
      {"shared/../shared/watchdog.js", 404, "", ""},
      {"shared/", 404, "", ""},
      {"widget/widget.html", 404, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    auto [status, body] = served(c.rest);
    EXPECT_EQ(status, c.status);
    if (c.status != 200) continue;
    if (c.own.empty()) {
      EXPECT_EQ(body, c.body);
    } else {
      EXPECT_EQ(body, find_overlay_file(c.own).value_or("missing"));
    }
  }
  // Every former name is a file of some folder, and a script's forward names that file.
  for (const FlatName& flat : overlay_flat_names()) {
    EXPECT_EQ(find_overlay_file(flat.path), flat.bytes) << flat.name;
    EXPECT_TRUE(flat.path.ends_with("/" + std::string(flat.name))) << flat.name;
    if (flat.name.ends_with(".js")) {
      EXPECT_EQ(flat.forward, "export * from \"/o/assets/" + std::string(flat.path) + "\";\n");
    } else {
      EXPECT_TRUE(flat.forward.empty()) << flat.name;
    }
  }
}

TEST(OverlayPages, ServesPagesAndPingThroughTheServer) {
  auto engine = std::make_shared<testing::ScriptedEngine>();
  engine->put("alerte-1", R"({"kind":"alerts"})", "alerts");
  testing::TestServer server(engine);
  std::string link = "/k/" + server.code();
  auto page = testing::http_get(server, link + "/o/w/alerte-1");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("data-kind=\"alerts\""), std::string::npos);
  EXPECT_NE(page.body.find("<script"), std::string::npos);
  auto half = testing::http_get(server, link + "/o/w/alerte-1?moitie=haut");
  EXPECT_NE(half.header("Content-Security-Policy")->find("frame-src 'self'"), std::string::npos);
  auto unknown = testing::http_get(server, link + "/o/w/inconnu");
  EXPECT_EQ(unknown.body, blank_page());
  auto board = testing::http_get(server, link + "/o/top/mystere");
  EXPECT_EQ(board.status, 404);
  EXPECT_EQ(board.body, "Overlay inconnu.");

  auto ping = testing::http_get(server, "/o/ping?x=1");
  EXPECT_EQ(ping.status, 200);
  EXPECT_EQ(ping.header("Content-Type"), "application/json");
  EXPECT_EQ(ping.body, fmt::format(R"({{"boot":"{}","ok":true,"version":"1.0.94"}})", server_run_id()));
  EXPECT_EQ(server_run_id().size(), 16u);
  EXPECT_EQ(server_run_id()[12], '4');
  auto head = testing::http_request(server.port, "HEAD", "/o/ping", {{"Host", server.host()}});
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), std::to_string(ping.body.size()));
  EXPECT_TRUE(head.body.empty());

  for (const char* path : {"/", "/o", "/o/fx/", "/o/w/a/b"}) {
    auto missing = testing::http_get(server, link + path);
    EXPECT_EQ(missing.status, 404) << path;
    EXPECT_TRUE(missing.body.empty()) << path;
  }
}

}  // namespace
}  // namespace trovalen::overlay
