/*
 * Turns a KEY=VALUE list into items and builds the help and refusal texts for the tables that own
 * the keys. apply_keys walks the items from split_list, uses takes_value to refuse a bare key that
 * needs a value, and gets its unknown-key text here. Help text runs from help_with_words, which
 * fills KeyText::help, through key_help to help_entry. No state is kept between calls.
 */
#include "app/key_list.h"

namespace app {

// Looks at the character just after the name, so the syntax must begin with the name: image=PATH
// gives '=', readonly[=yes|no] gives '['.
bool takes_value(const KeyText& key) {
  return key.syntax[std::strlen(key.name)] == '=';
}

bool parse_flag(const char* value, bool& out, std::string& why) {
  static constexpr const char* kYes[] = {"yes", "on", "1"};
  static constexpr const char* kNo[] = {"no", "off", "0"};
  if (value == nullptr) {
    out = true;
    return true;
  }
  for (const char* y : kYes)
    if (std::strcmp(value, y) == 0) return out = true;
  for (const char* n : kNo)
    if (std::strcmp(value, n) == 0) {
      out = false;
      return true;
    }
  why = "is not yes or no";
  return false;
}

std::vector<ListItem> split_list(std::string_view list) {
  std::vector<ListItem> items;
  std::string text;
  bool open = false;  // an item has begun
  auto finish = [&] {
    ListItem item;
    item.text = text;
    // Only the first '=' splits, so a value may hold more of them.
    std::size_t eq = text.find('=');
    item.key = text.substr(0, eq);
    if (eq != std::string::npos) {
      item.has_value = true;
      item.value = text.substr(eq + 1);
    }
    items.push_back(std::move(item));
    text.clear();
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    open = true;
    if (list[i] != ',') {
      text += list[i];
    } else if (i + 1 < list.size() && list[i + 1] == ',' && !text.empty()) {
      text += ',';  // ",," inside an item
      // Steps over the second comma, so "x=a,,b" stays one item with the value "a,b"; with no text
      // yet, as in ",,", each comma ends an empty item.
      ++i;
    } else {
      finish();
      open = false;
    }
  }
  // A final single comma ends an item that is empty, as a first one does.
  if (open || (!list.empty() && list.back() == ',')) finish();
  return items;
}

std::string unknown_key(const std::string& key, const std::vector<const char*>& names) {
  std::string why = "unknown key '" + key + "' (keys:";
  for (std::size_t i = 0; i < names.size(); ++i)
    why += (i == 0 ? " " : ", ") + std::string(names[i]);
  return why + ")";
}

std::string comma_list(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : ", ") + w;
  return out;
}

std::string help_with_words(const char* help, const std::vector<ValueWords>& words) {
  constexpr std::size_t kWidth = 54;
  std::string out = help;
  for (const ValueWords& list : words) {
    std::string line = std::string(list.part) + ":";
    for (std::size_t i = 0; i < list.words.size(); ++i) {
      const std::string word = list.words[i] + (i + 1 == list.words.size() ? "." : "");
      // The 1 is the joining space; a word too long for the width still goes out whole.
      if (line.size() + 1 + word.size() > kWidth) {
        out += "\n" + line;
        line = word;
      } else {
        line += " " + word;
      }
    }
    out += "\n" + line;
  }
  return out;
}

std::string help_entry(const std::string& lead, std::size_t column, const char* help) {
  std::string out = lead;
  // A lead exactly as long as the column also moves the help down, as no space would separate
  // them.
  out +=
      out.size() < column ? std::string(column - out.size(), ' ') : "\n" + std::string(column, ' ');
  for (const char* h = help; *h != '\0'; ++h) {
    out += *h;
    if (*h == '\n') out += std::string(column, ' ');
  }
  return out + '\n';
}

std::string key_help(const std::vector<KeyText>& keys) {
  std::string out;
  for (const KeyText& k : keys) out += help_entry(std::string("  ") + k.syntax, 22, k.help.c_str());
  return out;
}

}  // namespace app
