// The bash completion: the option names, the keys of each key list and the
// values an option or key names in its syntax ("32|16|none|unknown",
// "decode=both|io|mem|none", "readonly[=yes|no]"), all from the command
// line's tables. The script stands alone: it needs bash, not the
// bash-completion package.
#include <string>
#include <vector>

#include "app/command_line.h"
#include "packaging/manual.h"

namespace packaging {
namespace {

// The literal choices in a syntax such as "both|io|mem|none" or
// "F/O|reject|no" (placeholders in capitals are left out).
std::vector<std::string> choices(const std::string& syntax) {
  // The loop goes on while start is not past the end, so the word after the last bar is taken too:
  // "F/O|reject|no" is cut into F/O, reject and no, and the first is dropped for its capitals and
  // slash. With no bar left, bar is the size, so start ends one past it and the loop stops.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= syntax.size()) {
    std::size_t bar = syntax.find('|', start);
    if (bar == std::string::npos) bar = syntax.size();
    std::string word = syntax.substr(start, bar - start);
    // An empty word counts as not literal, so an empty syntax or two bars in a row add nothing.
    bool literal = !word.empty();
    for (char c : word)
      literal = literal && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-');
    if (literal) out.push_back(word);
    start = bar + 1;
  }
  return out;
}

// The values a key's syntax offers: after "KEY=", or in "KEY[=...]"; or
// the words of the first part of its value, where it has word lists.
std::vector<std::string> key_values(const app::KeyText& k) {
  // Only the first entry is looked at: with no separator in front it describes the start of the
  // value, and its words then win over the choices in the syntax.
  if (!k.words.empty() && k.words.front().after[0] == '\0') return k.words.front().words;
  std::string syntax = k.syntax;
  // The syntax must begin with the key's name, as only the name's length is cut off; a syntax
  // shorter than the name would make substr throw.
  std::string rest = syntax.substr(std::string(k.name).size());
  // For "[=yes|no]" the rest has 9 characters; leaving out "[=" in front and "]" behind gives
  // substr(2, 6), which is "yes|no".
  if (rest.rfind("[=", 0) == 0 && rest.back() == ']')
    return choices(rest.substr(2, rest.size() - 3));
  if (rest.rfind("=", 0) == 0) return choices(rest.substr(1));
  return {};
}

// A value written FILE or PATH in the syntax names a file.
bool names_a_file(const std::string& value) {
  // The whole text must match, so a longer value that merely contains FILE does not count.
  return value == "FILE" || value == "PATH";
}

std::string join(const std::vector<std::string>& words, const char* separator = " ") {
  std::string out;
  // The separator goes in front of a word once out holds something, so the first word gets none
  // and an empty list gives an empty string.
  for (const std::string& w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

// Words the script writes between single quotes: the tables hold none with
// a quote, so this only guards against one appearing.
std::string quoted(const std::string& text) {
  std::string out = "'";
  // Bash has no escape inside single quotes, so a quote closes the string, adds \' and opens it
  // again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The functions for options, keys, values, separators and file names are written by
// bash_completion(), so their names and arguments must match the calls here. Replies are built as
// the whole word and lose their first `cut` characters at the end: with ':' and '=' in
// COMP_WORDBREAKS, typing 0:image=a gives a cut of 8, and the reply 0:image=a.img is handed over
// as a.img. The script contains )" in several places, which would end a raw string without the
// bash delimiter.
const char* const kCompletion = R"bash(
# The word being completed, as the shell will see it, from the line up to
# the cursor: `raw` as typed (from the last blank outside quotes), `cur`
# with its quotes and backslashes taken away, so that "=", ":" and ","
# inside it do not cut it, and `cut`, how much of the start of `cur` bash
# keeps as it inserts a reply: up to the opening quote while one is open
# (bash then replaces only what follows it), else up to the last character
# of COMP_WORDBREAKS outside quotes. The caller declares the three.
#   _vyxdiag_word LINE
_vyxdiag_word() {
  local c quote= escaped= start=0 open=0 i
  for ((i = 0; i < ${#1}; i++)); do
    c=${1:i:1}
    if [[ -n $escaped ]]; then
      escaped=
    elif [[ -z $quote ]]; then
      case $c in
        [[:blank:]]) start=$((i + 1)) ;;
        \\) escaped=1 ;;
        \' | \") quote=$c ;;
      esac
    elif [[ $c == "$quote" ]]; then
      quote=
    elif [[ $quote == \" && $c == \\ ]]; then
      escaped=1
    fi
  done
  raw=${1:start} cur= cut=0 quote= escaped=
  for ((i = 0; i < ${#raw}; i++)); do
    c=${raw:i:1}
    if [[ -n $escaped ]]; then
      cur+=$c escaped=
    elif [[ -z $quote ]]; then
      case $c in
        \\) escaped=1 ;;
        \' | \") quote=$c open=${#cur} ;;
        *)
          cur+=$c
          [[ $COMP_WORDBREAKS == *"$c"* ]] && cut=${#cur}
          ;;
      esac
    elif [[ $c == "$quote" ]]; then
      quote=
    elif [[ $quote == \" && $c == \\ && ${raw:i+1:1} == [\"\\\$\`] ]]; then
      escaped=1
    else
      cur+=$c
    fi
  done
  [[ -n $quote ]] && cut=$open
  return 0
}

# Words are split without pathname expansion, and replies are read a line
# each, so that a '*' or a blank in them stays as it is.
#
# The replies for the value of an option, or of one of its keys (KEY empty
# for the option's own value), each after PREFIX, added to `replies`: its
# fixed choices; where the value has parts after a separator (KIND:CMD), the
# words of the part being typed; or file names where it names a file (in a
# key's value a comma is written twice, as in the list).
#   _vyxdiag_value OPTION KEY PREFIX VALUE
_vyxdiag_value() {
  local values separator file
  for separator in $(_vyxdiag_separators "$1" "$2"); do
    if [[ $4 == *"$separator"* ]]; then
      values=$(_vyxdiag_values "$1" "$2$separator")
      mapfile -t replies < <(compgen -P "$3${4%%"$separator"*}$separator" -W "$values" \
        -- "${4#*"$separator"}")
      return
    fi
  done
  values=$(_vyxdiag_values "$1" "$2")
  if [[ -n $values ]]; then
    mapfile -t replies < <(compgen -P "$3" -W "$values" -- "$4")
  elif _vyxdiag_names_a_file "$1" "$2"; then
    local list=${2:+,}  # a key's value is in a list; an option's is not
    while IFS= read -r file; do
      replies+=("$3${file//$list/$list$list}")
    done < <(compgen -f -- "${4//$list$list/$list}")
    files=1
  fi
}

_vyxdiag() {
  # Every variable is local: completing must not change the user's shell.
  local line=${COMP_LINE:0:COMP_POINT} raw cur cut i
  _vyxdiag_word "$line"
  local before=${line:0:${#line}-${#raw}}
  local -a words
  read -ra words <<<"$before"
  local prev=${words[${#words[@]}-1]}
  local option= value= files= replies=() reply
  case $cur in
    --*=*) option=${cur%%=*} value=${cur#*=} ;;
    -*)
      mapfile -t replies < <(compgen -W "$(_vyxdiag_options)" -- "$cur")
      ;;
    *) option=$prev value=$cur ;;
  esac
  if [[ -n $option ]]; then
    local head=${cur:0:${#cur}-${#value}}
    local keys
    keys=$(_vyxdiag_keys "$option")
    if [[ $option == --target && $value != [0-6]:* ]]; then
      mapfile -t replies < <(compgen -P "$head" -S : -W "0 1 2 3 4 5 6" -- "$value")
      compopt -o nospace
    elif [[ -n $keys ]]; then
      local list=$value
      if [[ $option == --target ]]; then
        head+=${value%%:*}:
        list=${value#*:}
      fi
      # The item being typed starts after the last single comma (",," is a
      # comma inside a value).
      local start=0
      for ((i = 0; i < ${#list}; i++)); do
        if [[ ${list:i:1} == , ]]; then
          if [[ ${list:i+1:1} == , && $i -gt $start ]]; then
            i=$((i + 1))
          else
            start=$((i + 1))
          fi
        fi
      done
      local item=${list:start}
      head+=${list:0:start}
      if [[ $item == *=* ]]; then
        local key=${item%%=*}
        _vyxdiag_value "$option" "$key" "$head$key=" "${item#*=}"
      else
        mapfile -t replies < <(compgen -P "$head" -W "$keys" -- "$item")
      fi
      compopt -o nospace
    else
      _vyxdiag_value "$option" "" "$head" "$value"
    fi
  fi
  # File names are quoted by bash as it inserts them, and a folder gets its '/'.
  [[ -n $files ]] && compopt -o filenames
  COMPREPLY=()
  for reply in "${replies[@]}"; do COMPREPLY+=("${reply:cut}"); done
}
complete -F _vyxdiag vyxdiag
)bash";

}  // namespace

// The loops fill several function bodies side by side, since one option or key can add to the
// values, the files and the separators; the bodies are closed and put together after both loops.
std::string bash_completion() {
  std::string out = "# bash completion for vyxdiag (written from its option tables)\n\n";
  std::vector<std::string> names;
  std::vector<std::string> files;  // "OPTION KEY" pairs whose value is a file
  // The lookups match on option and key with one blank between. For an option's own value the
  // script passes an empty key, so such a pattern must end in the blank, as in '--name ', or it
  // would not match.
  std::string values = "_vyxdiag_values() {\n  case \"$1 $2\" in\n";
  for (const app::OptionText& o : app::option_texts()) {
    names.push_back(std::string("--") + o.name);
    if (o.short_name != 0) names.push_back(std::string("-") + o.short_name);
    // Without an argument there is nothing to complete, and the null pointer must not reach
    // names_a_file or choices, which take a std::string.
    if (o.argument == nullptr) continue;
    if (names_a_file(o.argument)) files.push_back(quoted(std::string("--") + o.name + " "));
    std::vector<std::string> v = choices(o.argument);
    if (!v.empty())
      values +=
          "    " + quoted(std::string("--") + o.name + " ") + ") echo " + quoted(join(v)) + " ;;\n";
  }
  std::string keys = "_vyxdiag_keys() {\n  case $1 in\n";
  std::string separators = "_vyxdiag_separators() {\n  case \"$1 $2\" in\n";
  for (const app::KeySection& s : app::key_sections()) {
    std::vector<std::string> key_words;
    for (const app::KeyText& k : s.keys) {
      // A key that takes a value is offered with its "=", so the user can type the value right
      // after it; the script asks bash for no blank after a key.
      key_words.push_back(std::string(k.name) + (app::takes_value(k) ? "=" : ""));
      const std::string rest = std::string(k.syntax).substr(std::string(k.name).size());
      // For KEY=FILE the rest is "=FILE", and the text after its first character is compared; the
      // size test passes over a key with nothing there.
      if (rest.size() > 1 && names_a_file(rest.substr(1)))
        files.push_back(quoted(std::string("--") + s.option + " " + k.name));
      std::vector<std::string> v = key_values(k);
      if (!v.empty())
        values += "    " + quoted(std::string("--") + s.option + " " + k.name) + ") echo " +
                  quoted(join(v)) + " ;;\n";
      std::vector<std::string> key_separators;
      for (const app::ValueWords& part : k.words) {
        // A part without a separator is the start of the value, so it gets no entry here;
        // key_values reads it where it comes first.
        if (part.after[0] == '\0') continue;
        key_separators.push_back(part.after);
        values += "    " + quoted(std::string("--") + s.option + " " + k.name + part.after) +
                  ") echo " + quoted(join(part.words)) + " ;;\n";
      }
      // The separators are echoed with blanks between and split again by the script's for loop, so
      // none may contain a blank. The script tries them in table order and uses the first one
      // found in the value.
      if (!key_separators.empty())
        separators += "    " + quoted(std::string("--") + s.option + " " + k.name) + ") echo " +
                      quoted(join(key_separators)) + " ;;\n";
    }
    keys += "    --" + std::string(s.option) + ") echo " + quoted(join(key_words)) + " ;;\n";
  }
  out += "_vyxdiag_options() {\n  echo " + quoted(join(names)) + "\n}\n\n";
  out += "_vyxdiag_names_a_file() {\n";
  // With no files the case is left out altogether, because a branch with an empty pattern would be
  // a syntax error in bash and the script would not load.
  if (!files.empty())
    out += "  case \"$1 $2\" in\n    " + join(files, "|") + ") return 0 ;;\n  esac\n";
  out += "  return 1\n}\n\n";
  // A lookup that matches no branch prints nothing, and the script relies on that: no keys means a
  // plain value, and no values lets it go on to file names.
  out += keys + "  esac\n}\n\n";
  out += values + "  esac\n}\n\n";
  out += separators + "  esac\n}\n";
  out += kCompletion;
  return out;
}

}  // namespace packaging
