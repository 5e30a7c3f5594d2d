#include "catalog/validation.h"

#include "catalog/paths.h"
#include "catalog/reading.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace trovalen::catalog {
namespace {

// A web hook entry `g` with the given members (before `actions`) and actions.
std::string webhook(std::string_view extra, std::string_view actions = R"([{"id":"a","label":"A","category":"c",
    "request":{"path":"/a"}}])") {
  return fmt::format(
      R"({{"game":"g","label":"G","transport":"webhook","endpoint":{{"base_url":"http://127.0.0.1:8123"}},{}
          "actions":{}}})",
      extra, actions);
}

std::string rcon(std::string_view endpoint, std::string_view actions = R"([{"id":"a","label":"A","category":"c",
    "request":{"commands":["say hi"]}}])") {
  return fmt::format(R"({{"game":"g","label":"G","transport":"rcon","endpoint":{},"actions":{}}})", endpoint, actions);
}

std::string rcon_endpoint = R"({"host":"127.0.0.1","port":25575,"password_file":"srv\\rcon.txt"})";

std::string action(std::string_view params, std::string_view request, std::string_view extra = "") {
  return fmt::format(R"([{{"id":"a","label":"A","category":"c","params":[{}],"request":{}{}}}])", params, request,
                     extra);
}

std::string settings(std::string_view block) { return webhook(fmt::format(R"("settings": {},)", block)); }

struct ValidationCase {
  std::string name;
  std::string text;
  std::string message;  // empty: accepted
};

TEST(CatalogValidation, MessagesOfEachRule) {
  const std::string own = R"("own_game":true,"install_check_path":"game.exe","launch_relative_path":"game.exe",)";
  const std::string int_param = R"({"name":"n","label":"N","kind":"int","min":1,"max":2,"default":1})";
  const std::vector<ValidationCase> cases = {
      {"accepted web hook", webhook(""), ""},
      {"blank game id", R"({"game":"  ","label":"G","transport":"none","actions":[]})", "catalog has an empty game id"},
      {"id with trailing space keeps it", R"({"game":"g ","label":"G","transport":"webhook","actions":[]})",
       "g  : adresse du webhook \"\" refusée (http sur localhost ou 127.0.0.1 seulement)"},
      {"web hook on the network", webhook("").replace(webhook("").find("127.0.0.1"), 9, "192.168.1.2"),
       "g : adresse du webhook \"http://192.168.1.2:8123\" refusée (http sur localhost ou 127.0.0.1 seulement)"},
      {"rcon accepted", rcon(rcon_endpoint), ""},
      {"rcon host in capitals", rcon(R"({"host":"LOCALHOST","port":1,"password_file":"p"})"),
       "g: rcon host \"LOCALHOST\" must be localhost or 127.0.0.1"},
      {"rcon port 0", rcon(R"({"host":"localhost","port":0,"password_file":"p"})"), "g: rcon port missing"},
      {"rcon password blank", rcon(R"({"host":"localhost","port":1,"password_file":" "})"),
       "g: rcon password_file missing"},
      {"rcon password climbs", rcon(R"({"host":"localhost","port":1,"password_file":"a/ .. /p"})"),
       "g: rcon password_file \"a/ .. /p\" must be a relative path inside the install folder"},
      {"rcon password with drive", rcon(R"({"host":"localhost","port":1,"password_file":"C:p"})"),
       "g: rcon password_file \"C:p\" must be a relative path inside the install folder"},
      {"companion arg with folder", webhook(R"("companion_args":["--dir={dossier}"],)"), ""},
      {"companion arg with quote", webhook(R"("companion_args":["a\"b"],)"),
       "g: companion_args \"a\\\"b\" must be a plain argument"},
      {"companion arg with other placeholder", webhook(R"("companion_args":["{pseudo}"],)"),
       "g: companion_args \"{pseudo}\": only {dossier} may be used"},
      {"game steam id on a mod", webhook(R"("game_steam_app_id":1,)"),
       "g: game_steam_app_id is for own games only (a Steam mod uses steam_app_id)"},
      {"own game with steam id", webhook(own + R"("steam_app_id":1,)"),
       "g: own_game has no Steam id nor installer (its folder is chosen in the app)"},
      {"own game without check path", webhook(R"("own_game":true,"launch_relative_path":"x.exe",)"),
       "g: own_game needs install_check_path"},
      {"own game without launcher", webhook(R"("own_game":true,"install_check_path":"main.js",)"),
       "g: own_game without launch_relative_path needs companion_exe and companion_args (the companion starts the "
       "game)"},
      {"own data on a mod", webhook(R"("own_data":["%APPDATA%\\Pemblor"],)"), "g: own_data is for own games only"},
      {"own data accepted", webhook(own + R"("own_data":["%LOCALLOW%\\Co\\MyPemblorGame"],)"), ""},
      {"own data wrong shape", webhook(own + R"("own_data":["%APPDATA%\\a\\pemblor"],)"),
       "g: own_data \"%APPDATA%\\\\a\\\\pemblor\" must be %APPDATA%\\<dir>, %LOCALAPPDATA%\\<dir> or "
       "%LOCALLOW%\\<company>\\<product>, naming the game (« pemblor »)"},
      {"sandbox path with placeholder", webhook(R"("sandbox_session_path":"s/{x}",)"),
       "g: sandbox_session_path \"s/{x}\" must be a relative path inside the game folder"},
      {"sandbox path climbing", webhook(R"("sandbox_session_path":"../s",)"),
       "g: sandbox_session_path \"../s\" must be a relative path inside the game folder"},
      // Actions.
      {"duplicate action id", webhook("", R"([{"id":"a","label":"A","category":"c","request":{"path":"/a"}},
          {"id":"a","label":"B","category":"c","request":{"path":"/b"}}])"),
       "g/a: empty or duplicate action id"},
      {"duplicate param", webhook("", action(int_param + "," + int_param, R"({"path":"/{n}"})")),
       "g/a: duplicate param n"},
      {"param shadows viewer",
       webhook("", action(R"({"name":"pseudo","label":"P","kind":"string"})", R"({"path":"/a"})")),
       "g/a: param pseudo shadows a viewer placeholder"},
      {"int default 3.0",
       webhook("", action(R"({"name":"n","label":"N","kind":"int","default":3.0})", R"({"path":"/{n}"})")),
       "g/a: param n: default 3.0 is not an integer"},
      {"int default above max",
       webhook("", action(R"({"name":"n","label":"N","kind":"int","default":3,"max":2})", R"({"path":"/{n}"})")),
       "g/a: param n: default 3 out of range"},
      {"float default on max",
       webhook("", action(R"({"name":"n","label":"N","kind":"float","default":3,"max":3})", R"({"path":"/{n}"})")), ""},
      {"min above max",
       webhook("", action(R"({"name":"n","label":"N","kind":"string","min":3,"max":2})", R"({"path":"/{n}"})")),
       "g/a: param n: min > max"},
      {"choice default a number",
       webhook("", action(R"({"name":"n","label":"N","kind":"choice","choices":[{"value":"1"}],"default":1})",
                          R"({"path":"/{n}"})")),
       "g/a: param n: default 1 is not a choice"},
      {"choice without choices",
       webhook("", action(R"({"name":"n","label":"N","kind":"choice"})", R"({"path":"/{n}"})")),
       "g/a: param n: choice param without choices"},
      {"web hook path with query", webhook("", action("", R"({"path":"/a?b=1"})")),
       "g/a: invalid webhook path \"/a?b=1\""},
      {"web hook without request", webhook("", R"([{"id":"a","label":"A","category":"c"}])"),
       "g/a: invalid webhook path \"\""},
      {"web hook with commands", webhook("", action("", R"({"path":"/a","commands":["x"]})")),
       "g/a: webhook action with rcon commands"},
      {"query name with placeholder", webhook("", action("", R"({"path":"/a","query":[{"name":"{x}","value":"1"}]})")),
       "g/a: invalid query name \"{x}\""},
      {"unknown placeholder", webhook("", action("", R"({"path":"/spawn/{kind}"})")),
       "g/a: placeholder {kind} is neither a param nor a viewer placeholder"},
      {"param not used", webhook("", action(int_param, R"({"path":"/a","query":[{"name":"q","value":"{pseudo}"}]})")),
       "g/a: param n is not used by the request"},
      {"param used in query value",
       webhook("", action(int_param, R"({"path":"/a","query":[{"name":"q","value":"{n}"}]})")), ""},
      {"rcon viewer placeholder of web hooks", rcon(rcon_endpoint, action("", R"({"commands":["say {pseudo}"]})")),
       "g/a: placeholder {pseudo} is neither a param nor a viewer placeholder"},
      {"rcon count placeholder", rcon(rcon_endpoint, action("", R"({"commands":["give {count}"]})")), ""},
      {"rcon with path", rcon(rcon_endpoint, action("", R"({"path":"/a","commands":["x"]})")),
       "g/a: rcon action needs commands only"},
      {"rcon line starting with slash", rcon(rcon_endpoint, action("", R"({"commands":["  /say hi"]})")),
       "g/a: rcon line \"  /say hi\" must not start with '/'"},
      {"rcon placeholder as command word", rcon(rcon_endpoint, action("", R"({"commands":["{x} hi"]})")),
       "g/a: the command word of \"{x} hi\" must not contain a placeholder"},
      {"rcon line with line feed", rcon(rcon_endpoint, action("", R"({"commands":["say\nop me"]})")),
       "g/a: invalid rcon line \"say\\nop me\""},
      {"rcon pause too long", rcon(rcon_endpoint, action("", R"({"commands":["delay 70000"]})")),
       "g/a: pause de 70000 ms trop longue (60000 ms max)"},
      {"rcon pauses only leave params unused", rcon(rcon_endpoint, action(int_param, R"({"commands":["delay 500"]})")),
       ""},
      {"key input request not examined",
       R"({"game":"g","label":"G","transport":"keyinput","actions":[{"id":"a","label":"A","category":"c",
           "request":{"path":"no slash {x}"}}]})",
       ""},
      // Replacements.
      {"replacement on visible action",
       webhook("", R"([{"id":"a","label":"A","category":"c","request":{"path":"/a"},"replaced_by":{"action":"a"}}])"),
       "g/a: replaced_by needs hidden: true"},
      {"replacement naming itself",
       webhook("", R"([{"id":"a","label":"A","category":"c","request":{"path":"/a"},"hidden":true,
           "replaced_by":{"action":"a"}},{"id":"b","label":"B","category":"c","request":{"path":"/b"}}])"),
       "g/a: replaced_by a is hidden"},
      {"replacement to unknown action",
       webhook("", R"([{"id":"a","label":"A","category":"c","request":{"path":"/a"},"hidden":true,
           "replaced_by":{"action":"z"}},{"id":"b","label":"B","category":"c","request":{"path":"/b"}}])"),
       "g/a: replaced_by z is not an action of the catalog"},
      {"replacement value out of range",
       webhook("", R"([{"id":"a","label":"A","category":"c","request":{"path":"/a"},"hidden":true,
           "replaced_by":{"action":"b","params":{"n":5}}},
           {"id":"b","label":"B","category":"c","params":[)" +
                       int_param + R"(],"request":{"path":"/{n}"}}])"),
       "g/a: replaced_by param n: default 5 out of range"},
      {"replacement unknown param",
       webhook("", R"([{"id":"a","label":"A","category":"c","request":{"path":"/a"},"hidden":true,
           "replaced_by":{"action":"b","params":{"m":1}}},{"id":"b","label":"B","category":"c","request":{"path":"/b"}}])"),
       "g/a: replaced_by param m is not a param of b"},
      {"every action hidden",
       webhook("", R"([{"id":"a","label":"A","category":"c","request":{"path":"/a"},"hidden":true}])"),
       "g: every action is hidden"},
      {"no actions", webhook("", "[]"), ""},
      // Settings.
      {"settings accepted", settings(R"({"read_path":"/api/state","write_path":"/api/set","items":[
           {"key":"speed","label":"Vitesse","kind":"int","min":1,"max":10,"step":1,"read":"state.speed"},
           {"key":"mode","label":"Mode","kind":"choice","choices":[{"value":"a"},{"value":"b c"}]},
           {"key":"boxes","label":"Cases","kind":"flags","choices":[{"value":"0"},{"value":"30"}]}]})"),
       ""},
      {"rcon settings on a web hook", settings(R"({"format":"rcon","items":[]})"),
       "g: rcon settings need the rcon transport"},
      {"write path in path format", settings(R"({"format":"path","write_path":"/a","items":[]})"),
       "g: write_path is for the query and json formats"},
      {"debug route", settings(R"({"write_path":"/DeBuG/x","items":[]})"),
       "g: invalid settings write_path \"/DeBuG/x\""},
      {"body without value", settings(R"({"format":"json","body":{"{key}":"x"},"items":[]})"),
       "g: settings body without \"{value}\""},
      {"body too deep", settings(R"({"format":"json","body":{"a":{"b":{"c":{"d":{"e":"{value}"}}}}},"items":[]})"),
       "g: corps trop imbriqué"},
      {"method in query format", settings(R"({"method":"PUT","items":[]})"),
       "g: method and body are for the json format"},
      {"no items", settings(R"({"write_path":"/a","items":[]})"), "g: settings without items"},
      {"setting key with capital",
       settings(R"({"write_path":"/a","items":[{"key":"Speed","label":"L","kind":"bool"}]})"),
       "g/settings/Speed: key must be [a-z0-9_]+"},
      {"setting without write route", settings(R"({"items":[{"key":"k","label":"L","kind":"bool"}]})"),
       "g/settings/k: no write route"},
      {"read without route",
       settings(R"({"write_path":"/a","items":[{"key":"k","label":"L","kind":"bool","read":"a"}]})"),
       "g/settings/k: read without read_path"},
      {"path template with unknown placeholder",
       settings(
           R"({"format":"path","write_template":"/o/{name}/{value}","items":[{"key":"k","label":"L","kind":"bool"}]})"),
       "g/settings/k: placeholder {name} inconnu (seulement {key} et {value})"},
      {"path template without value",
       settings(R"({"format":"path","write_template":"/o/{key}","items":[{"key":"k","label":"L","kind":"bool"}]})"),
       "g/settings/k: \"/o/{key}\" : {value} manquant"},
      {"numeric setting without max",
       settings(R"({"write_path":"/a","items":[{"key":"k","label":"L","kind":"float","min":1}]})"),
       "g/settings/k: numeric setting needs min and max"},
      {"flag 31",
       settings(R"({"write_path":"/a","items":[{"key":"k","label":"L","kind":"flags","choices":[{"value":"31"}]}]})"),
       "g/settings/k: flag \"31\" must be a bit number 0-30"},
      {"flag 07",
       settings(R"({"write_path":"/a","items":[{"key":"k","label":"L","kind":"flags","choices":[{"value":"07"}]}]})"),
       "g/settings/k: flag \"07\" must be a bit number 0-30"},
      {"button reading",
       settings(R"({"read_path":"/r","write_path":"/a","items":[{"key":"k","label":"L","kind":"button",
           "read":"x"}]})"),
       "g/settings/k: a button reads nothing"},
      {"rcon setting command",
       rcon(rcon_endpoint)
           .replace(rcon(rcon_endpoint).size() - 1, 1,
                    R"(,"settings":{"format":"rcon","items":[{"key":"k","label":"L","kind":"bool",
           "write":"cfg set {key} {value}; op me"}]}})"),
       "g/settings/k: \"cfg set {key} {value}; op me\" : caractère refusé"},
      {"rcon setting debug word",
       rcon(rcon_endpoint)
           .replace(rcon(rcon_endpoint).size() - 1, 1,
                    R"(,"settings":{"format":"rcon","items":[{"key":"k","label":"L","kind":"bool",
           "write":"cfg DebugMode {value}"}]}})"),
       "g/settings/k: \"cfg DebugMode {value}\" : commande de debug refusée"},
  };
  for (const auto& c : cases) {
    auto read = parse_game_catalog_text(c.text);
    if (c.message.empty()) {
      EXPECT_TRUE(read.has_value()) << c.name << ": " << read.error();
    } else {
      EXPECT_EQ(read ? std::string("(accepted)") : read.error(), c.message) << c.name;
    }
  }
}

TEST(CatalogValidation, LoopbackAddresses) {
  const std::pair<std::string_view, bool> cases[] = {
      {"http://127.0.0.1:8123", true},
      {"http://localhost:1/", true},
      {"HTTP://LocalHost:80", true},
      {"http://localhost", true},
      {"https://localhost:8123", false},
      {"http://localhost:8123/api", false},
      {"http://localhost:8123/?a=1", false},
      {"http://localhost:8123#x", false},
      {"http://user@localhost:8123", false},
      {"http://192.168.1.2:8123", false},
      {"http://127.0.0.1.evil.example", false},
      {"", false},
      {"localhost:8123", false},
  };
  for (auto [url, ok] : cases) EXPECT_EQ(is_loopback_host(url), ok) << url;
}

}  // namespace
}  // namespace trovalen::catalog
