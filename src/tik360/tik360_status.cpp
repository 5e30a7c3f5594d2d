#include "tik360/tik360_status.h"

#include "base/text.h"

#include <fmt/format.h>

namespace trovalen::tik360 {

std::string_view board_label(Tik360Board board) {
  switch (board) {
    case Tik360Board::points: return "Points";
    case Tik360Board::taps: return "Tapotages";
    case Tik360Board::gifts: break;
  }
  return "Classement cadeaux";
}

std::string_view board_query_key(Tik360Board board) {
  switch (board) {
    case Tik360Board::points: return "donors-leaderboard";
    case Tik360Board::taps: return "likers-leaderboard";
    case Tik360Board::gifts: break;
  }
  return "giftData";
}

std::string status_message(const Tik360Status& s) {
  using Kind = Tik360Status::Kind;
  std::string text;
  bool csv = true;
  switch (s.kind) {
    case Kind::zeza:
      text = "Impossible pendant un live : déconnecte Trovalen du live, puis réessaie.";
      csv = false;
      break;
    case Kind::not_installed: text = fmt::format("TIK360 est introuvable sur ce PC ({}).", s.text); break;
    case Kind::running:
      text =
          "TIK360 est ouvert sans le mode lecture : ferme-le complètement (aussi dans la zone de notification, près de "
          "l'horloge), puis clique sur « Lancer TIK360 en mode lecture » (ou directement sur « Récupérer depuis TIK360 "
          "»). Trovalen ne le ferme jamais à ta place.";
      csv = false;
      break;
    case Kind::busy:
      text = "Une récupération TIK360 est déjà en cours.";
      csv = false;
      break;
    case Kind::launch: text = fmt::format("Impossible de lancer TIK360 ({}).", s.text); break;
    case Kind::refused:
      text =
          "TIK360 se ferme dès qu'on l'ouvre en mode lecture : sa version actuelle ne laisse plus Trovalen lire ses "
          "classements.";
      break;
    case Kind::port_silent:
      text =
          "TIK360 ne répond pas en mode lecture (port de débogage muet ; une mise à jour de TIK360 est peut-être en "
          "cours).";
      break;
    case Kind::no_client:
      text =
          "Impossible de lire l'intérieur de TIK360 (client react-query introuvable) : TIK360 a peut-être changé, ou "
          "il "
          "n'est pas connecté à ton compte.";
      break;
    case Kind::not_logged_in:
      text = "TIK360 n'est pas connecté à ton compte : ouvre-le une fois normalement, connecte-toi, puis réessaie.";
      break;
    case Kind::no_query:
      text =
          fmt::format("La liste « {} » de TIK360 est introuvable (requête {} introuvable) : TIK360 a peut-être changé.",
                      board_label(s.board), board_query_key(s.board));
      break;
    case Kind::bad_page:
      text = fmt::format("Lecture de la liste « {} » de TIK360 impossible ({}).", board_label(s.board), s.text);
      break;
    case Kind::empty:
      text = fmt::format(
          "TIK360 a répondu une liste « {} » vide (0 viewer) : il n'est sans doute pas connecté à ton compte, ou pas "
          "fini de charger. Ouvre-le une fois normalement et vérifie que ton classement s'affiche, ou clique sur « "
          "Lancer TIK360 en mode lecture », attends qu'il soit chargé, puis réessaie. Rien n'a été modifié.",
          board_label(s.board));
      break;
    case Kind::timeout: text = "TIK360 a mis plus de 25 min à répondre."; break;
    case Kind::cancelled:
      text = "Récupération annulée : rien n'a été modifié.";
      csv = false;
      break;
    case Kind::cdp: text = fmt::format("La connexion à TIK360 a échoué ({}).", s.text); break;
  }
  // One sentence: the way out joins what went wrong.
  if (csv) {
    if (text.ends_with('.')) text.pop_back();
    text += " ; utilise l'import CSV.";
  }
  return text;
}

std::string status_diagnostic(const Tik360Status& s) {
  using Kind = Tik360Status::Kind;
  const auto board = [&] { return std::string(board_label(s.board)); };
  switch (s.kind) {
    case Kind::zeza: return "Zeza";
    case Kind::not_installed: return fmt::format("NotInstalled({})", quoted_text(s.text));
    case Kind::running: return "Running";
    case Kind::busy: return "Busy";
    case Kind::launch: return fmt::format("Launch({})", quoted_text(s.text));
    case Kind::refused: return "Refused";
    case Kind::port_silent: return "PortSilent";
    case Kind::no_client: return "NoClient";
    case Kind::not_logged_in: return "NotLoggedIn";
    case Kind::no_query: return fmt::format("NoQuery({})", board());
    case Kind::bad_page: return fmt::format("BadPage({}, {})", quoted_text(s.text), board());
    case Kind::empty: return fmt::format("Empty({})", board());
    case Kind::timeout: return "Timeout";
    case Kind::cancelled: return "Cancelled";
    case Kind::cdp: break;
  }
  return fmt::format("Cdp({})", quoted_text(s.text));
}

}  // namespace trovalen::tik360
