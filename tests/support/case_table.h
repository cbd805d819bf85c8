// Case tables: one text format of command calls and expected outcomes, read
// by the unit tests (substitute host) and by the Octave runner (real host).
//
//   <command> <nlhs> | <argument> ... | <expectation>
//
// A comma-separated list of commands runs the case for each of them, with
// {cmd} in the expected message standing for the command's name.
// Arguments: F<m>x<n>[v,...] full double (values column-major; without
// brackets all ones), S<m>x<n>{r,c,v;...} sparse double from 1-based triplets
// (zero values are not stored; without braces every entry stored as 1, with
// {} nothing stored), C<m>x<n>{jc=j,...;ir=i,...[;pr=v,...]} sparse double
// from its raw compressed-column arrays, zero-based and taken as given
// (malformed ones included; without pr every stored value is 1), "cell",
// "struct" (some 1x1 struct), struct{name=<argument>,...} a 1x1 struct of
// those fields in that order (struct{} has none; fields may be structs),
// 'text' a char row ('' is 0x0; no blanks or quotes inside). Suffixes
// :int32 :single :logical :char change the class, :complex adds imaginary
// parts of one. Raw arrays exist in the substitute host only: the Octave
// runner (tests/octave/test_case_tables.m) skips every row that has one.
// Expectations: "! <message>" the command's error text; "= <argument>" the
// exact result (NaN matches NaN, shape and storage must agree);
// "~ <tol> <argument>" the result within tol in every entry. In an expected
// sparse result every listed triplet is a stored position (a zero value
// means a stored zero). A row that cannot be read becomes a case that fails
// (expect '?', the reason in message).
#ifndef CONEKERNELS_TESTS_CASE_TABLE_H
#define CONEKERNELS_TESTS_CASE_TABLE_H

#include <ostream>
#include <string>
#include <vector>

#include "subhost/subhost.h"

namespace cases {

struct Triplet {
  long row;  // zero-based
  long col;
  double value;
};

struct CaseArg {
  std::string kind;  // "full", "sparse", "raw", "cell", "struct", "text"
  long m = 1;
  long n = 1;
  std::vector<double> values;    // full: m*n values
  std::vector<Triplet> entries;  // sparse
  std::vector<long> jc, ir;      // raw: as given; values are in `values`
  std::string cls = "double";
  bool complex = false;
  std::vector<std::string> fieldNames;  // struct{...}: its fields, in order
  std::vector<CaseArg> fields;
  std::string text;
};

struct Case {
  std::string file;
  int line = 0;
  std::string command;
  int nlhs = 1;
  std::vector<CaseArg> args;
  char expect = '!';  // '!', '=', '~', or '?' for a row that cannot be read
  std::string message;
  double tolerance = 0;
  CaseArg result;
  std::string text;
};

std::vector<Case> readCaseFile(const std::string& path);
CaseArg parseArg(const std::string& token);

// Builds the argument in the substitute host; the caller destroys it.
mxArray* makeArg(const CaseArg& arg);
// Empty when the array matches the argument description, otherwise what differs.
std::string compareResult(const mxArray* actual, const CaseArg& expected, double tolerance);

// GoogleTest prints a case as its line of the table.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

}  // namespace cases

#endif
