/*
 * Turns the text of a VCD dump into a Dump and answers questions about its wires over time.
 * Parsing fills the wire names, the starting values and a list of changes in time order; the
 * queries replay that list from the start for one wire, and a data byte is put together from eight
 * such queries. Parse into a fresh Dump, because new entries are appended and nothing is cleared.
 */
#include "tests/vcd/vcd_reader.h"

#include <sstream>

namespace vcdtest {

// Gives -1 for a wire with no value by then. A change at exactly t counts, and the early break
// relies on the changes being in time order.
int Dump::at(const std::string& wire, uint64_t t) const {
  auto it = initial.find(wire);
  int v = it == initial.end() ? -1 : it->second;
  for (const Change& c : changes) {
    if (c.t > t) break;
    if (c.wire == wire) v = c.value;
  }
  return v;
}

std::vector<uint64_t> Dump::edges(const std::string& wire, int to) const {
  std::vector<uint64_t> times;
  auto it = initial.find(wire);
  int v = it == initial.end() ? -1 : it->second;
  for (const Change& c : changes) {
    if (c.wire != wire) continue;
    // A repeated value is no edge, so 0, 1, 1 gives one rise. Without a starting value, the first
    // change to the wanted value does count.
    if (c.value == to && v != to) times.push_back(c.t);
    v = c.value;
  }
  return times;
}

uint8_t Dump::data_at(const std::string& bus, uint64_t t, bool* parity_ok) const {
  uint8_t byte = 0;
  int ones = 0;
  for (int i = 0; i < 8; ++i) {
    if (at(bus + ".DB" + std::to_string(i), t) == 1) {
      byte |= uint8_t(1u << i);
      ++ones;
    }
  }
  // Odd parity over nine lines: 0x03 has two ones, so DBP must be 1 to make three.
  if (parity_ok != nullptr) *parity_ok = ((ones + at(bus + ".DBP", t)) & 1) == 1;
  return byte;
}

bool parse(const std::string& text, Dump& dump, std::string& error) {
  std::istringstream in(text);
  std::map<std::string, std::string> names;  // identifier -> full name
  std::string scope, word;
  bool definitions = true, initial = false;
  uint64_t now = 0;
  bool have_time = false;
  while (in >> word) {
    if (definitions) {
      if (word == "$timescale") {
        std::string a, b, end;
        in >> a >> b >> end;
        dump.timescale = a + " " + b;
      } else if (word == "$scope") {
        std::string kind, end;
        in >> kind >> scope >> end;
        dump.scopes.push_back(scope);
      } else if (word == "$var") {
        std::string type, size, id, name, end;
        in >> type >> size >> id >> name >> end;
        if (type != "wire" || size != "1" || end != "$end") {
          error = "not a 1-bit wire: " + name;
          return false;
        }
        names[id] = scope + "." + name;
        dump.wires.push_back(scope + "." + name);
      } else if (word == "$enddefinitions") {
        in >> word;
        definitions = false;
      } else if (word == "$version" || word == "$comment" || word == "$upscope") {
        while (word != "$end" && in >> word) {
        }
      }
      continue;
    }
    if (word == "$dumpvars") {
      initial = true;
    } else if (word == "$end") {
      initial = false;
    } else if (word[0] == '#') {
      uint64_t t = std::stoull(word.substr(1));
      // Equal times pass; only a step back would break the order the queries need.
      if (have_time && t < now) {
        error = "time goes back to " + word;
        return false;
      }
      if (have_time && !initial) ++dump.time_steps;
      now = t;
      have_time = true;
    } else {
      auto it = names.find(word.substr(1));
      // The position becomes the stored value: z is 2 and x is 3, so data_at takes neither for a
      // one.
      const std::size_t value = std::string("01zx").find(word[0]);
      if (value == std::string::npos || it == names.end()) {
        error = "bad value change " + word;
        return false;
      }
      if (initial) {
        dump.initial[it->second] = int(value);
      } else {
        dump.changes.push_back({now, it->second, int(value)});
      }
    }
  }
  if (definitions) {
    error = "no $enddefinitions";
    return false;
  }
  return true;
}

}  // namespace vcdtest
