/*
 * Turns lines of text into test cases, builds host arrays from the argument descriptions in them,
 * and checks a computed array against an expected one. Reading goes line by line: a row is cut at
 * its bars, each argument token becomes a description, and the finished case is copied once per
 * distinct command name. The descriptions hold plain values and no host arrays, so parsing needs
 * no host; arrays come into being only in makeArg. Parse errors travel as exceptions up to
 * readCaseFile, which turns them into failing cases, so one bad row does not stop the rest.
 */
#include "tests/support/case_table.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/arrays.h"
#include "tests/support/compressed.h"

namespace cases {

namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// An empty string gives no parts, and a trailing separator adds none: "1,2," gives "1" and "2",
// while "1,,2" gives an empty middle part, which number() then rejects.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  return parts;
}

double number(const std::string& s) {
  std::string t = trim(s);
  char* end = nullptr;
  double d = strtod(t.c_str(), &end);
  // The empty check is needed because strtod leaves end at the terminator for "" and would pass it
  // as 0. Text left after the number, as in "3x", is an error too.
  if (t.empty() || *end != '\0') throw std::runtime_error("bad number '" + t + "'");
  return d;
}

// Splits at the separators outside brackets, braces and quotes.
std::vector<std::string> splitTop(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  int depth = 0;
  bool quoted = false;
  for (char ch : s) {
    if (ch == '\'') quoted = !quoted;
    if (!quoted && (ch == '[' || ch == '{')) ++depth;
    if (!quoted && (ch == ']' || ch == '}')) --depth;
    if (ch == sep && depth == 0 && !quoted) {
      parts.push_back(part);
      part.clear();
    } else {
      part += ch;
    }
  }
  // The last part is added even when empty, unlike in split, so a trailing comma in a struct
  // reaches parseArg as a field without a name and is rejected there.
  parts.push_back(part);
  return parts;
}

std::vector<double> numbers(const std::string& list) {
  std::vector<double> v;
  if (!trim(list).empty())
    for (const std::string& x : split(list, ',')) v.push_back(number(x));
  return v;
}

// {jc=...;ir=...[;pr=...]}: n + 1 column starts, jc[n] row indices and as
// many values (ones when pr is left out).
void parseRaw(CaseArg& a, const std::string& braces, const std::string& token) {
  if (braces.size() < 2 || braces.front() != '{' || braces.back() != '}')
    throw std::runtime_error("raw arrays need {jc=...;ir=...} in '" + token + "'");
  // Cutting off the outer braces is what the length check above allows; "{" alone would otherwise
  // count as both the opening and the closing brace.
  std::vector<std::string> fields = split(braces.substr(1, braces.size() - 2), ';');
  bool haveValues = false;
  for (const std::string& f : fields) {
    std::string key = trim(f.substr(0, f.find('=')));
    if (f.find('=') == std::string::npos) throw std::runtime_error("bad field in '" + token + "'");
    std::vector<double> v = numbers(f.substr(f.find('=') + 1));
    if (key == "jc" || key == "ir") {
      std::vector<long>& to = key == "jc" ? a.jc : a.ir;
      for (double d : v) to.push_back((long)d);
    } else if (key == "pr") {
      a.values = v;
      haveValues = true;
    } else {
      throw std::runtime_error("bad field '" + key + "' in '" + token + "'");
    }
  }
  // Only the lengths are checked here, not the order of the column starts or the range of the
  // rows, so malformed arrays can still be described. For C3x2{jc=0,1,3;ir=2,0,1}, n = 2 asks for
  // three starts, the last start 3 matches the three rows, and the values become 1, 1, 1.
  if ((long)a.jc.size() != a.n + 1)
    throw std::runtime_error("jc needs n + 1 entries in '" + token + "'");
  if (a.jc.back() != (long)a.ir.size())
    throw std::runtime_error("ir needs jc[n] entries in '" + token + "'");
  if (!haveValues) a.values.assign(a.ir.size(), 1.0);
  if (a.values.size() != a.ir.size())
    throw std::runtime_error("pr needs as many entries as ir in '" + token + "'");
}

}  // namespace

// Tries the quoted and struct{...} forms first, since their contents may hold colons and brackets
// that the suffix and shape parsing below would misread. Both return early and so take no suffix
// of their own. Malformed tokens throw with the token in the message.
CaseArg parseArg(const std::string& token) {
  CaseArg a;
  a.text = token;
  if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'') {
    a.kind = "text";
    const std::string t = token.substr(1, token.size() - 2);
    a.m = t.empty() ? 0 : 1;
    a.n = (long)t.size();
    // Going through unsigned char keeps bytes above 127 positive where char is signed. 'ab'
    // becomes a 1x2 description with the values 97 and 98.
    for (char ch : t) a.values.push_back((unsigned char)ch);
    return a;
  }
  if (token.compare(0, 7, "struct{") == 0) {
    if (token.back() != '}') throw std::runtime_error("bad braces in '" + token + "'");
    a.kind = "struct";
    // The 8 is the seven characters of "struct{" plus the closing brace.
    const std::string inner = token.substr(7, token.size() - 8);
    if (trim(inner).empty()) return a;
    for (const std::string& f : splitTop(inner, ',')) {
      // The first equals sign ends the name, so those of a nested struct stay in the value:
      // a=struct{b=cell} gives the name "a" and a recursive call on "struct{b=cell}".
      size_t eq = f.find('=');
      if (eq == std::string::npos || eq == 0)
        throw std::runtime_error("bad field in '" + token + "'");
      a.fieldNames.push_back(f.substr(0, eq));
      a.fields.push_back(parseArg(f.substr(eq + 1)));
    }
    return a;
  }
  std::string body = token;
  std::vector<std::string> mods;
  // Class suffixes follow the closing bracket or the shape.
  size_t close = body.find_last_of("]}");
  // S2x2{1,1,5}:int32:complex is cut after the brace into the body S2x2{1,1,5} and the suffixes
  // int32 and complex. Without a bracket the search starts at the front, as for F2x2:single.
  size_t colon = body.find(':', close == std::string::npos ? 0 : close);
  if (colon != std::string::npos) {
    for (const std::string& m : split(body.substr(colon + 1), ':')) mods.push_back(m);
    body = body.substr(0, colon);
  }
  if (body == "cell" || body == "struct") {
    a.kind = body;
  } else {
    if (body.empty() || (body[0] != 'F' && body[0] != 'S' && body[0] != 'C'))
      throw std::runtime_error("bad argument '" + token + "'");
    a.kind = body[0] == 'F' ? "full" : body[0] == 'S' ? "sparse" : "raw";
    size_t open = body.find_first_of("[{");
    // The count is open - 1 because the kind letter is skipped: in F2x3[...] the bracket is at 4,
    // so three characters, "2x3", are taken.
    std::string shapeText =
        body.substr(1, open == std::string::npos ? std::string::npos : open - 1);
    size_t x = shapeText.find('x');
    if (x == std::string::npos) throw std::runtime_error("bad shape in '" + token + "'");
    a.m = (long)number(shapeText.substr(0, x));
    a.n = (long)number(shapeText.substr(x + 1));
    if (a.kind == "raw") {
      // A missing brace part is passed as an empty string, which parseRaw rejects: unlike the
      // other two kinds, raw arrays have no default contents.
      parseRaw(a, open == std::string::npos ? "" : body.substr(open), token);
    } else if (open == std::string::npos) {
      if (a.kind == "full") {
        a.values.assign((size_t)(a.m * a.n), 1.0);
      } else {
        for (long c = 0; c < a.n; ++c)
          for (long r = 0; r < a.m; ++r) a.entries.push_back({r, c, 1.0});
      }
    } else {
      char want = a.kind == "full" ? '[' : '{';
      char last = a.kind == "full" ? ']' : '}';
      // The search for the opening bracket accepts either kind, so a full array in braces or a
      // sparse one in square brackets is caught here.
      if (body[open] != want || body.back() != last)
        throw std::runtime_error("bad brackets in '" + token + "'");
      std::string inner = body.substr(open + 1, body.size() - open - 2);
      if (a.kind == "full") {
        if (!trim(inner).empty())
          for (const std::string& v : split(inner, ',')) a.values.push_back(number(v));
        // Empty brackets leave no values, which fits only a shape with a zero dimension, such as
        // F0x3[].
        if ((long)a.values.size() != a.m * a.n)
          throw std::runtime_error("value count does not match the shape in '" + token + "'");
      } else if (!trim(inner).empty()) {
        for (const std::string& t : split(inner, ';')) {
          std::vector<std::string> f = split(t, ',');
          if (f.size() != 3) throw std::runtime_error("bad triplet in '" + token + "'");
          // Positions become zero-based here, so "2,1,5" is row 1, column 0. The range check
          // matters later: compareResult and compressed::fromEntries index by these positions
          // without checking them again. Order and duplicates are kept as listed.
          long r = (long)number(f[0]) - 1, c = (long)number(f[1]) - 1;
          if (r < 0 || r >= a.m || c < 0 || c >= a.n)
            throw std::runtime_error("triplet outside the shape in '" + token + "'");
          a.entries.push_back({r, c, number(f[2])});
        }
      }
    }
  }
  // Suffixes are checked for "cell" and "struct" as well. The class and the complex flag are
  // separate, so they combine in either order; of several classes the last one holds.
  for (const std::string& m : mods) {
    if (m == "complex")
      a.complex = true;
    else if (m == "int32" || m == "single" || m == "logical" || m == "char")
      a.cls = m;
    else
      throw std::runtime_error("bad suffix in '" + token + "'");
  }
  return a;
}

namespace {

// Reads one row into c (file, line and text set); throws on a malformed row.
void readRow(const std::string& t, const std::string& path, int number, Case& c) {
  std::vector<std::string> parts = split(t, '|');
  // A bar inside a message or a quoted text also separates, and gives such a row too many fields.
  if (parts.size() != 3)
    throw std::runtime_error(path + ":" + std::to_string(number) + ": expected three fields");
  std::string commands;
  // The command list is read only to get to nlhs; readCaseFile reads it again and splits it.
  std::istringstream head(parts[0]);
  if (!(head >> commands >> c.nlhs))
    throw std::runtime_error(path + ":" + std::to_string(number) + ": bad head");
  std::istringstream args(parts[1]);
  std::string token;
  while (args >> token) c.args.push_back(parseArg(token));
  std::string e = trim(parts[2]);
  if (e.empty()) throw std::runtime_error(path + ":" + std::to_string(number) + ": no expectation");
  c.expect = e[0];
  std::string rest = trim(e.substr(1));
  if (c.expect == '!') {
    c.message = rest;
  } else if (c.expect == '=') {
    c.result = parseArg(rest);
  } else if (c.expect == '~') {
    std::istringstream r(rest);
    std::string tol, text;
    r >> tol >> text;
    c.tolerance = strtod(tol.c_str(), nullptr);
    c.result = parseArg(text);
  } else {
    throw std::runtime_error(path + ":" + std::to_string(number) + ": bad expectation");
  }
}

}  // namespace

// Throws only when the file cannot be opened. Cases come in file order, and those of one row in
// the order of its commands; line numbers count blank and comment lines too.
std::vector<Case> readCaseFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Case> all;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    Case c;
    c.file = path;
    c.line = number;
    c.text = t;
    std::string commands;
    // The commands are read before the row is parsed, so a row that fails can still be reported
    // under their names.
    std::istringstream(t) >> commands;
    try {
      readRow(t, path, number, c);
    } catch (const std::exception& e) {
      // A row that cannot be read is still a test of its own, and fails.
      c = Case{};
      // The reset drops whatever was parsed before the error, so the place and text must be set
      // again.
      c.file = path;
      c.line = number;
      c.text = t;
      c.expect = '?';
      c.message = e.what();
    }
    // A bar in the first word means the head has no blank before it, so no command name can be
    // told apart.
    if (commands.empty() || commands.find('|') != std::string::npos) commands = "malformed";
    // "jprod,jquot" runs the case for each command, {cmd} naming it.
    std::vector<std::string> names = split(commands, ',');
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string& name = names[k];
      // A name already seen earlier in the list is skipped: "jprod,jprod" gives one case.
      if (std::find(names.begin(), names.begin() + (long)k, name) != names.begin() + (long)k)
        continue;
      // Each name gets its own copy, because the replacement below would otherwise use up the
      // {cmd} marks for the names that follow.
      Case one = c;
      one.command = name;
      size_t at;
      while ((at = one.message.find("{cmd}")) != std::string::npos)
        one.message.replace(at, 5, name);
      all.push_back(one);
    }
  }
  return all;
}

mxArray* makeArg(const CaseArg& arg) {
  using subhost::ClassId;
  ClassId cls = ClassId::Double;
  if (arg.kind == "cell") return subhost::makeNumeric(ClassId::Cell, 1, 1, false);
  // The bare word and struct{...} share a kind, so the original text tells them apart.
  if (arg.kind == "struct" && arg.text == "struct")
    return subhost::makeNumeric(ClassId::Struct, 1, 1, false);
  if (arg.kind == "struct") {
    mxArray* s = subhost::makeStruct(1, 1, arg.fieldNames);
    // The struct takes over the field arrays, so destroying it is enough to release them.
    for (size_t i = 0; i < arg.fields.size(); ++i)
      mxSetField(s, 0, arg.fieldNames[i].c_str(), makeArg(arg.fields[i]));
    return s;
  }
  if (arg.kind == "text")
    return arrays::makeFull(ClassId::Char, (size_t)arg.m, (size_t)arg.n, false, arg.values);
  if (arg.cls == "int32") cls = ClassId::Int32;
  if (arg.cls == "single") cls = ClassId::Single;
  if (arg.cls == "logical") cls = ClassId::Logical;
  if (arg.cls == "char") cls = ClassId::Char;
  // Raw arrays go to the host unsorted and unmerged, which keeps their malformations intact.
  if (arg.kind == "raw")
    return subhost::makeSparse(
        (size_t)arg.m, (size_t)arg.n, std::vector<mwIndex>(arg.jc.begin(), arg.jc.end()),
        std::vector<mwIndex>(arg.ir.begin(), arg.ir.end()), arg.values, cls, arg.complex);
  // Other classes carry their values as far as the class allows, as in Octave.
  if (arg.kind == "full")
    return arrays::makeFull(cls, (size_t)arg.m, (size_t)arg.n, arg.complex, arg.values);
  std::vector<Triplet> e = arg.entries;
  // Zeros go before duplicates are merged, so entries that cancel, such as 2 and -2 at one
  // position, still leave a stored zero. NaN is kept, as it does not equal 0.
  e.erase(std::remove_if(e.begin(), e.end(), [](const Triplet& t) { return t.value == 0.0; }),
          e.end());
  // Column, then row is the order fromEntries requires, and it brings duplicates side by side for
  // the merge. A stable sort adds them in the order listed, which can matter for rounding.
  std::stable_sort(e.begin(), e.end(), [](const Triplet& a, const Triplet& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  std::vector<compressed::Entry> merged;
  for (size_t i = 0; i < e.size(); ++i) {
    if (i > 0 && e[i].row == e[i - 1].row && e[i].col == e[i - 1].col) {
      merged.back().value += e[i].value;  // duplicates add up, as the real host does
      continue;
    }
    merged.push_back({e[i].row, e[i].col, e[i].value});
  }
  return compressed::make(compressed::fromEntries(arg.m, arg.n, merged), cls, arg.complex);
}

std::string compareResult(const mxArray* actual, const CaseArg& expected, double tolerance) {
  if (!actual) return "no result";
  std::ostringstream why;
  // The shape comes first because the loops below take their bounds from the expected array and
  // index the actual one with them.
  if ((long)mxGetM(actual) != expected.m || (long)mxGetN(actual) != expected.n) {
    why << "shape " << mxGetM(actual) << "x" << mxGetN(actual) << ", expected " << expected.m << "x"
        << expected.n;
    return why.str();
  }
  if (mxIsSparse(actual) != (expected.kind == "sparse")) return "storage differs";
  if (!mxIsDouble(actual) || mxIsComplex(actual)) return "not a real double array";
  std::vector<double> got = subhost::denseValues(actual);
  std::vector<double> want;
  if (expected.kind == "full") {
    want = expected.values;
  } else {
    want.assign((size_t)(expected.m * expected.n), 0.0);
    // Column-major position: row 1, column 2 with m = 3 is 1 + 2*3 = 7. Duplicate triplets add up.
    for (const Triplet& t : expected.entries) want[(size_t)(t.row + t.col * expected.m)] += t.value;
    // The stored pattern must be the expected one.
    const mwIndex* jc = mxGetJc(actual);
    const mwIndex* ir = mxGetIr(actual);
    std::vector<std::pair<long, long>> stored, wanted;
    for (long c = 0; c < expected.n; ++c)
      for (mwIndex p = jc[c]; p < jc[c + 1]; ++p) stored.push_back({c, (long)ir[p]});
    // Every listed triplet is a stored position, a zero value included.
    for (const Triplet& t : expected.entries) wanted.push_back({t.col, t.row});
    // Pairs hold the column first, so sorting gives storage order. The stored list is left
    // unsorted on purpose of the comparison: rows out of order within a column, or stored twice,
    // count as a difference.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (stored != wanted) return "stored pattern differs";
  }
  for (size_t i = 0; i < want.size(); ++i) {
    double a = got[i], b = want[i];
    // NaN is handled first because it equals nothing. With tolerance 0, 0.0 and -0.0 still match
    // through a == b. The same test in the tolerance branch lets equal infinities pass, since
    // their difference is NaN and would fail the comparison.
    bool same = (isnan(a) && isnan(b)) || (tolerance == 0 ? memcmp(&a, &b, sizeof a) == 0 || a == b
                                                          : (a == b || fabs(a - b) <= tolerance));
    if (!same) {
      // With 17 significant digits two different doubles do not print alike.
      why.precision(17);
      why << "entry " << i << " is " << a << ", expected " << b;
      return why.str();
    }
  }
  return "";
}

}  // namespace cases
