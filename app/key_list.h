// KEY=VALUE,... lists, as --target and --controller take them.
//
// Every option that takes such a list has one table of `Key` rows, and that
// table is all there is to know about its keys: the parser looks keys up in
// it, and --help, the manual page and the shell completion print it, so a
// key added to the table is parsed, documented and completed at once.
//
// Syntax: items are separated by commas; a comma inside a value (a path, a
// URL) is written twice, ",,". An item is KEY=VALUE, or KEY alone. A flag
// key is written alone or as KEY=yes|no (on|off and 1|0 mean the same);
// alone it means yes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The words one part of a key's value is chosen from, named as the key's
// syntax names that part: fault=KIND[:CMD] has the parts KIND and CMD. The
// words are those the key's parser knows, so that --help and the completion
// offer exactly what is accepted.
struct ValueWords {
  const char* part;   // "KIND", as in the syntax
  const char* after;  // what precedes the part in the value: "" at its start, ":" for CMD
  std::vector<std::string> words;
};

// What --help, the manual page and the completion show of a key.
struct KeyText {
  const char* name;    // as written: "image"
  const char* syntax;  // as --help shows it: "image=PATH", "readonly[=yes|no]"
  std::string help;    // what it does, then its word lists; each '\n' starts a continuation line
  std::vector<ValueWords> words;  // the parts of its value that are words from a list
};

// `help` followed by each list, "PART: WORD WORD ... WORD.", on lines of at
// most 54 characters (so that --help, from its column 22, stays within 76).
std::string help_with_words(const char* help, const std::vector<ValueWords>& words);

template <class Options>
struct Key {
  const char* name;  // as in KeyText
  const char* syntax;
  const char* help;
  // Applies the value (nullptr: a flag written alone) to `out`. On a refusal
  // returns false with `why` finishing the sentence "'KEY=VALUE' ...".
  bool (*apply)(const char* value, Options& out, std::string& why);
  // The word lists of its value, for --help and the completion; nullptr: none.
  std::vector<ValueWords> (*words)() = nullptr;
  // The key may be given more than once, each time adding to what the
  // others gave (a rule more); any other key is refused the second time.
  bool repeats = false;
  // A key that sets the same thing as this one (sync and sync-reply both
  // say how an SDTR is answered): the two are refused together, as a key
  // given twice is, rather than the later one silently winning.
  const char* same_as = nullptr;

  KeyText text() const {
    std::vector<ValueWords> w = words != nullptr ? words() : std::vector<ValueWords>{};
    return {name, syntax, help_with_words(help, w), w};
  }
};

// The texts of a table's keys, in order.
template <class Options>
std::vector<KeyText> key_texts(std::span<const Key<Options>> keys) {
  std::vector<KeyText> texts;
  for (const Key<Options>& k : keys) texts.push_back(k.text());
  return texts;
}

// True when the key must be written KEY=VALUE (its syntax says "KEY=...");
// false for a flag ("KEY[=yes|no]").
bool takes_value(const KeyText& key);

// The flag values: nullptr (KEY alone), yes, on, 1; no, off, 0.
bool parse_flag(const char* value, bool& out, std::string& why);

// One item of a list, its ",," turned back into ",".
struct ListItem {
  std::string text;  // the whole item, for messages
  std::string key;
  bool has_value = false;
  std::string value;
};

// Splits a list at its single commas. An empty item (a leading or final
// comma, or one between two separators) is kept, to be refused.
std::vector<ListItem> split_list(std::string_view list);

// Refusal for a key no row names: "unknown key 'KEY' (keys: A, B, ...)".
std::string unknown_key(const std::string& key, const std::vector<const char*>& names);

// `words` as a refusal lists them: "a, b, c".
std::string comma_list(const std::vector<std::string>& words);

// The words of a table of rows with a `name`, in order.
template <class Rows>
std::vector<std::string> row_names(const Rows& rows) {
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.name);
  return names;
}

// The row of a table whose `name` is `name`, or nullptr. On nullptr `why`
// is the refusal "names no WHAT (A, B, ...)", the names the table knows.
template <class Rows>
auto find_named(const Rows& rows, std::string_view name, const char* what, std::string& why)
    -> decltype(&*std::begin(rows)) {
  for (const auto& r : rows)
    if (name == r.name) return &r;
  why = std::string("names no ") + what + " (" + comma_list(row_names(rows)) + ")";
  return nullptr;
}

// Applies each item of `list` to `out` through its row of `keys`, in order.
// A key given twice is refused unless its row `repeats`, and so are two
// keys that set the same thing (`same_as`): the second value would silently
// replace the first. On a refusal returns false with `why`,
// one line without the option's name; `out` may then be half done.
template <class Options>
bool apply_keys(std::span<const Key<Options>> keys, std::string_view list, Options& out,
                std::string& why) {
  std::vector<const Key<Options>*> given;
  for (const ListItem& item : split_list(list)) {
    if (item.key.empty()) {
      why = "empty key";
      return false;
    }
    const Key<Options>* row = nullptr;
    for (const Key<Options>& k : keys)
      if (item.key == k.name) row = &k;
    if (row == nullptr) {
      std::vector<const char*> names;
      for (const Key<Options>& k : keys) names.push_back(k.name);
      why = unknown_key(item.key, names);
      return false;
    }
    if (!row->repeats && std::find(given.begin(), given.end(), row) != given.end()) {
      why = "'" + item.key + "' is given twice; it takes one value";
      return false;
    }
    for (const Key<Options>* g : given) {
      const bool same = (row->same_as != nullptr && std::strcmp(row->same_as, g->name) == 0) ||
                        (g->same_as != nullptr && std::strcmp(g->same_as, row->name) == 0);
      if (same) {
        why = std::string("'") + g->name + "' and '" + row->name +
              "' set the same thing; give one of them";
        return false;
      }
    }
    given.push_back(row);
    if (!item.has_value && takes_value(row->text())) {
      why = "'" + item.key + "' needs a value (" + row->syntax + ")";
      return false;
    }
    std::string reason;
    if (!row->apply(item.has_value ? item.value.c_str() : nullptr, out, reason)) {
      why = "'" + item.text + "' " + reason;
      return false;
    }
  }
  return true;
}

// One entry of --help: `lead`, then `help` from `column` on, each
// continuation line indented to it; a lead too long for the column puts the
// help on the next line. Ends with a newline.
std::string help_entry(const std::string& lead, std::size_t column, const char* help);

// The keys as --help lists them: "  SYNTAX", the help from column 22; a
// longer syntax has the help on the lines below.
std::string key_help(const std::vector<KeyText>& keys);

}  // namespace app
