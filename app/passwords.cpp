// Where an argument holds a password, what libiscsi would make of it, and
// the masking every message goes through.
#include "app/passwords.h"

#include <algorithm>
#include <cctype>

namespace app {
namespace {

constexpr std::size_t kMostPasswordBytes = 255;  // libiscsi's field, less its NUL
// The most credential shapes looked at in one argument, and URL starts.
constexpr std::size_t kMostShapes = 16;

// The position of `word` in `text` at or after `from`, ignoring case.
std::size_t find_nocase(std::string_view text, std::string_view word, std::size_t from = 0) {
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  };
  if (from > text.size()) return std::string_view::npos;
  auto at = std::search(text.begin() + long(from), text.end(), word.begin(), word.end(), same);
  return at == text.end() ? std::string_view::npos : std::size_t(at - text.begin());
}

// Where the user of a URL begins: after each "://", and after "iscsi:" and
// however many '/' follow it (an operator may type one, or none).
std::vector<std::size_t> url_starts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = text.find("://"); at != std::string_view::npos;
       at = text.find("://", at + 1))
    starts.push_back(at + 3);
  for (std::size_t at = find_nocase(text, "iscsi:"); at != std::string_view::npos;
       at = find_nocase(text, "iscsi:", at + 1)) {
    std::size_t start = at + 6;
    while (start < text.size() && text[start] == '/') ++start;
    starts.push_back(start);
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  if (starts.size() > kMostShapes) starts.resize(kMostShapes);
  return starts;
}

// A comma that ends a list item: one not doubled.
bool has_single_comma(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = 0;
    while (i < text.size() && text[i] == ',') ++run, ++i;
    if (run % 2 == 1) return true;
    if (run == 0) ++i;
  }
  return false;
}

std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == ',' && i + 1 < text.size() && text[i + 1] == ',') ++i;
  }
  return out;
}

// The '@' that ends the credential of the URL whose user begins at
// `start`: the last one followed by a host and a '/' (host names, target
// names and LUNs hold no '@', a password may). npos when there is none.
std::size_t credential_end(std::string_view text, std::size_t start) {
  for (std::size_t at = text.rfind('@'); at != std::string_view::npos && at >= start;
       at = at == 0 ? std::string_view::npos : text.rfind('@', at - 1)) {
    const std::size_t host_end = text.find_first_of("/@?&=,", at + 1);
    if (host_end != std::string_view::npos && host_end > at + 1 && text[host_end] == '/') return at;
    if (at == 0) break;
  }
  return std::string_view::npos;
}

// libiscsi's arguments after the '?', each as it follows a '&'.
constexpr std::string_view kUrlArguments[] = {"target_user=", "target_password=", "header_digest="};

// Where the value of target_password= at `from` ends: at the '&' of the
// next argument libiscsi knows, at a single comma in a list, or at the end.
std::size_t target_password_end(std::string_view text, std::size_t from, bool in_list) {
  std::size_t end = text.size();
  for (std::size_t amp = text.find('&', from); amp != std::string_view::npos;
       amp = text.find('&', amp + 1)) {
    bool known = false;
    for (std::string_view name : kUrlArguments)
      known = known || find_nocase(text.substr(amp + 1, name.size()), name) == 0;
    if (known) {
      end = amp;
      break;
    }
  }
  if (in_list) {
    for (std::size_t i = from; i < end; ++i) {
      if (text[i] != ',') continue;
      if (i + 1 < text.size() && text[i + 1] == ',') {
        ++i;
        continue;
      }
      end = i;
      break;
    }
  }
  return end;
}

const char kHowInstead[] =
    "; give the credentials in LIBISCSI_CHAP_USERNAME and LIBISCSI_CHAP_PASSWORD (the "
    "target's in LIBISCSI_CHAP_TARGET_USERNAME and LIBISCSI_CHAP_TARGET_PASSWORD) instead";

// `forbidden`: the characters libiscsi splits that password at; `rule` says so.
std::string trouble_with(std::string_view password, const char* forbidden, const char* rule,
                         bool in_list) {
  std::string why;
  for (const char* c = forbidden; *c != '\0' && why.empty(); ++c)
    if (password.find(*c) != std::string_view::npos)
      why = std::string("holds '") + *c + "', which libiscsi cannot carry in a URL (" + rule + ")";
  if (why.empty() && in_list && has_single_comma(password))
    why = "holds a single ',', which ends the item (write a comma in a value twice: ,,)";
  if (why.empty() && unescaped(password).size() > kMostPasswordBytes)
    why = "is longer than the " + std::to_string(kMostPasswordBytes) +
          " characters libiscsi takes from a URL";
  return why.empty() ? why : std::string("the password in the iSCSI URL ") + why + kHowInstead;
}

std::vector<std::string> noted;

// Where `word` starts in `text`, each place, by Knuth-Morris-Pratt: a long
// candidate in a long message costs their lengths, never their product.
std::vector<std::size_t> occurrences(std::string_view text, std::string_view word) {
  std::vector<std::size_t> found;
  if (word.empty() || word.size() > text.size()) return found;
  std::vector<std::size_t> border(word.size(), 0);
  for (std::size_t i = 1, k = 0; i < word.size(); ++i) {
    while (k > 0 && word[i] != word[k]) k = border[k - 1];
    if (word[i] == word[k]) ++k;
    border[i] = k;
  }
  for (std::size_t i = 0, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != word[k]) k = border[k - 1];
    if (text[i] == word[k]) ++k;
    if (k == word.size()) {
      found.push_back(i + 1 - k);
      k = border[k - 1];
    }
  }
  return found;
}

}  // namespace

std::vector<std::string> passwords_in(std::string_view text) {
  std::vector<std::string> found;
  auto add = [&](std::size_t from, std::size_t to) {
    if (to <= from || to == std::string_view::npos) return;
    found.emplace_back(text.substr(from, to - from));
    found.push_back(unescaped(found.back()));
  };
  // USER%PASSWORD@ (and, after a scheme, USER:PASSWORD@): from each place a
  // user may begin, the text after its first separator up to the '@'s that
  // may end it: libiscsi's first, the one before the host, the last.
  const std::vector<std::size_t> scheme_starts = url_starts(text);
  std::vector<std::size_t> separators;
  for (std::size_t start : scheme_starts)
    if (std::size_t sep = text.find(':', start); sep != std::string_view::npos)
      separators.push_back(sep);
  std::vector<std::size_t> starts = scheme_starts;
  if (!starts.empty() || find_nocase(text, "iqn.") != std::string_view::npos) {
    starts.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '=' || text[i] == ',') starts.push_back(i + 1);
  }
  std::sort(starts.begin(), starts.end());
  // The first '%' after each start, in one pass: a later start shares the
  // '%' found for an earlier one until it passes it.
  std::size_t percent = 0;
  bool searched = false;
  for (std::size_t start : starts) {
    if (!searched || percent < start) percent = text.find('%', start);
    searched = true;
    if (percent == std::string_view::npos) break;
    separators.push_back(percent);
  }
  std::sort(separators.begin(), separators.end());
  separators.erase(std::unique(separators.begin(), separators.end()), separators.end());
  // A command line of hostile shapes ("%@%@%@...") must not make the work
  // grow with the square of its length: a real URL has one or two.
  if (separators.size() > kMostShapes) separators.resize(kMostShapes);
  for (std::size_t sep : separators) {
    add(sep + 1, text.find('@', sep));
    const std::size_t before_host = credential_end(text, sep);
    if (before_host != std::string_view::npos && before_host > sep) add(sep + 1, before_host);
    const std::size_t last = text.rfind('@');
    if (last != std::string_view::npos && last > sep) add(sep + 1, last);
  }
  // password=VALUE: up to each '&' or ',' after it, and to the end; and each
  // piece between those, since where such a value ends cannot be told (a
  // list may split it, and its pieces then show as items of their own).
  std::size_t shapes = 0;
  for (std::size_t p = find_nocase(text, "password=");
       p != std::string_view::npos && shapes < kMostShapes;
       p = find_nocase(text, "password=", p + 1), ++shapes) {
    const std::size_t from = p + 9;
    std::size_t piece = from;
    std::size_t pieces = 0;
    for (std::size_t to = text.find_first_of("&,", from);
         to != std::string_view::npos && pieces < kMostShapes;
         to = text.find_first_of("&,", to + 1), ++pieces) {
      add(from, to);
      add(piece, to);
      piece = to + 1;
    }
    add(from, text.size());
    add(piece, text.size());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::string password_trouble(std::string_view text, bool in_list) {
  for (std::size_t start : url_starts(text)) {
    const std::size_t end = credential_end(text, start);
    if (end == std::string_view::npos) continue;
    const std::string_view credential = text.substr(start, end - start);
    std::size_t sep = credential.find('%');
    if (sep == std::string_view::npos) sep = credential.find(':');
    if (sep == std::string_view::npos) continue;
    std::string why = trouble_with(credential.substr(sep + 1), "@?",
                                   "a password before the '@' may hold no '@' or '?'", in_list);
    if (!why.empty()) return why;
  }
  std::size_t shapes = 0;
  for (std::size_t p = find_nocase(text, "target_password=");
       p != std::string_view::npos && shapes++ < kMostShapes;
       p = find_nocase(text, "target_password=", p + 1)) {
    const std::size_t from = p + 16;
    const std::size_t end = target_password_end(text, from, in_list);
    std::string why = trouble_with(text.substr(from, end - from), "&",
                                   "target_password= may hold no '&'", in_list);
    if (!why.empty()) return why;
  }
  return "";
}

void note_passwords(int argc, char** argv) {
  noted.clear();  // one command line at a time
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    for (std::string& p : passwords_in(argv[i])) noted.push_back(std::move(p));
  }
  std::sort(noted.begin(), noted.end());
  noted.erase(std::unique(noted.begin(), noted.end()), noted.end());
  std::stable_sort(noted.begin(), noted.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string without_passwords(std::string text) {
  for (const std::string& secret : noted) {
    std::string masked;
    std::size_t copied = 0;
    for (std::size_t at : occurrences(text, secret)) {
      if (at < copied) continue;  // overlaps the one masked before
      masked.append(text, copied, at - copied);
      masked += "***";
      copied = at + secret.size();
    }
    if (copied == 0) continue;
    masked.append(text, copied, std::string::npos);
    text = std::move(masked);
  }
  return text;
}

}  // namespace app
