// The substitute host's structs, text, logical arrays, several outputs,
// printing and error identifiers: what a command with option structs and
// an information struct for a result takes from its host, with the memory
// figures showing who owns what.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "subhost/subhost.h"
#include "tests/support/plugins.h"

namespace {

// Small commands run inside the host through callLinked, which wraps a function of this program as
// a command and returns an Outcome with the ending, message, identifier and results. Checks sit in
// two places: inside the commands, while the call still owns its arrays, and in the tests, which
// compare memoryStats from before and after. Results belong to the test, so they must be destroyed
// before the totals can match again. The print sink and the memory limit outlast a call, so a test
// that sets one resets it after its calls.
subhost::Outcome callLinked(subhost::EntryPoint entry, int nlhs,
                            const std::vector<const mxArray*>& args = {}) {
  return subhost::call(subhost::linkedCommand("linked", entry), nlhs, args);
}

// A 1x2 struct of fields a and b: a(0) a scalar, replaced once; b(0) a
// string; a(1) set and destroyed again; b(1) left unset. The replaced
// scalar stays valid until the call ends.
mxArray* replaced = nullptr;
void buildsStruct(int, mxArray* plhs[], int, const mxArray*[]) {
  const char* names[] = {"a", "b"};
  mxArray* s = mxCreateStructMatrix(1, 2, 2, names);
  replaced = mxCreateDoubleScalar(1);
  mxSetField(s, 0, "a", replaced);
  EXPECT_EQ(mxGetField(s, 0, "a"), replaced);
  // Setting a filled slot hands the old array back to the command instead of destroying it, which
  // is why it can still be read on the next line. Nothing here destroys it, so the host has to
  // when the call ends.
  mxSetField(s, 0, "a", mxCreateDoubleScalar(2));
  EXPECT_EQ(mxGetScalar(replaced), 1.0);  // still the command's, not the struct's
  mxSetField(s, 0, "b", mxCreateString("text"));
  mxArray* gone = mxCreateDoubleMatrix(100, 1, mxREAL);
  mxSetField(s, 1, "a", gone);
  // Destroying an array that is still a field must clear the slot. A pointer left there would
  // dangle, and destroying the struct later would free the array a second time.
  mxDestroyArray(gone);  // the struct's slot is unset with it
  EXPECT_EQ(mxGetField(s, 1, "a"), nullptr);
  plhs[0] = s;
}

TEST(SubhostStructs, FieldsAreSetReplacedAndOwnedByTheirStruct) {
  const subhost::MemoryStats before = subhost::memoryStats();
  subhost::Outcome out = callLinked(buildsStruct, 1);
  ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
  // The command made five arrays: the struct, the scalars 1 and 2, the text and the 100x1 matrix.
  // Scalar 1 and the matrix do not survive the call, so 5 - 2 = 3 remain.
  mxArray* s = out.result;
  // The struct and its two set fields are left; the replaced and the
  // destroyed arrays are gone.
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays + 3);
  ASSERT_TRUE(mxIsStruct(s));
  EXPECT_EQ(mxGetClassID(s), mxSTRUCT_CLASS);
  EXPECT_EQ(mxGetNumberOfFields(s), 2);
  EXPECT_STREQ(mxGetFieldNameByNumber(s, 1), "b");
  // Field numbers start at 0, so 2 is the first one past the end. Lookups that miss answer with
  // null or -1 and do not raise a host error, unlike mxSetField.
  EXPECT_EQ(mxGetFieldNameByNumber(s, 2), nullptr);
  EXPECT_EQ(mxGetFieldNumber(s, "b"), 1);
  EXPECT_EQ(mxGetFieldNumber(s, "c"), -1);
  EXPECT_EQ(mxGetScalar(mxGetField(s, 0, "a")), 2.0);
  EXPECT_EQ(mxGetFieldByNumber(s, 0, 0), mxGetField(s, 0, "a"));
  char text[8];
  EXPECT_EQ(mxGetString(mxGetField(s, 0, "b"), text, sizeof text), 0);
  EXPECT_STREQ(text, "text");
  EXPECT_EQ(mxGetField(s, 1, "b"), nullptr);                      // unset
  EXPECT_EQ(mxGetField(s, 2, "a"), nullptr);                      // no such element
  EXPECT_EQ(mxGetField(s, 0, "c"), nullptr);                      // no such field
  EXPECT_EQ(mxGetField(mxGetField(s, 0, "a"), 0, "a"), nullptr);  // not a struct
  subhost::destroy(s);                                            // its fields with it
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
  EXPECT_EQ(subhost::memoryStats().liveBytes, before.liveBytes);
}

TEST(SubhostStructs, ACallerBuiltStructTakesOverItsFieldsAndGivesBackReplacedOnes) {
  const subhost::MemoryStats before = subhost::memoryStats();
  // No command is running here, so no end of call reclaims anything: what the test makes, it must
  // destroy itself or hand to a struct.
  mxArray* s = subhost::makeStruct(1, 1, {"x", "y"});
  mxArray* x = subhost::makeDense(2, 1, {1, 2});
  mxSetField(s, 0, "x", x);
  mxSetField(s, 0, "y", mxCreateString("y"));
  mxArray* other = subhost::makeDense(1, 1, {5});
  mxSetField(s, 0, "x", other);  // x is the caller's again
  EXPECT_EQ(mxGetField(s, 0, "x"), other);
  // Four arrays live: the struct, x, the text and other. Destroying the struct takes itself, the
  // text and other, which leaves x alone and still readable.
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays + 4);
  subhost::destroy(s);
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays + 1);
  EXPECT_EQ(subhost::denseValues(x), (std::vector<double>{1, 2}));
  subhost::destroy(x);
  // Both calls must fail without leaving a half-built struct behind, which the two totals below
  // check.
  EXPECT_THROW(subhost::makeStruct(1, 1, {"a", "a"}), std::runtime_error);
  EXPECT_THROW(subhost::makeStruct(1, 1, {""}), std::runtime_error);
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
  EXPECT_EQ(subhost::memoryStats().liveBytes, before.liveBytes);
}

// Misuses of structs and outputs, each a host error that leaves nothing.
void setsUnknownField(int, mxArray*[], int, const mxArray*[]) {
  const char* names[] = {"a"};
  // The struct and the scalar exist before the error strikes, and no variable holds either, so
  // only the host can reclaim them.
  mxSetField(mxCreateStructMatrix(1, 1, 1, names), 0, "zz", mxCreateDoubleScalar(1));
}
void setsMissingElement(int, mxArray*[], int, const mxArray*[]) {
  const char* names[] = {"a"};
  // Elements count from 0, so in a 1x1 struct index 1 is the first that does not exist.
  mxSetField(mxCreateStructMatrix(1, 1, 1, names), 1, "a", mxCreateDoubleScalar(1));
}
void setsOneArrayTwice(int, mxArray*[], int, const mxArray*[]) {
  const char* names[] = {"a"};
  mxArray* v = mxCreateDoubleScalar(1);
  mxSetField(mxCreateStructMatrix(1, 1, 1, names), 0, "a", v);
  // Two structs owning v would each destroy it, so an array may be a field in one place only.
  mxSetField(mxCreateStructMatrix(1, 1, 1, names), 0, "a", v);
}
void setsAnArgument(int, mxArray*[], int, const mxArray* prhs[]) {
  const char* names[] = {"a"};
  // The argument belongs to the caller. A struct that took it over would destroy it along with its
  // other fields, while the caller still uses it.
  mxSetField(mxCreateStructMatrix(1, 1, 1, names), 0, "a", const_cast<mxArray*>(prhs[0]));
}
void setsItself(int, mxArray*[], int, const mxArray*[]) {
  const char* names[] = {"a"};
  mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
  // A struct destroys its fields with itself, so one that held itself would have no end to its
  // destruction.
  mxSetField(s, 0, "a", s);
}
void returnsAField(int, mxArray* plhs[], int, const mxArray*[]) {
  const char* names[] = {"a"};
  mxArray* s = mxCreateStructMatrix(1, 1, 1, names);
  mxSetField(s, 0, "a", mxCreateDoubleScalar(1));
  plhs[0] = s;
  // The scalar already belongs to the struct in plhs[0]. A caller that destroyed both results
  // would free it twice.
  plhs[1] = mxGetField(s, 0, "a");
}
void returnsOneArrayTwice(int, mxArray* plhs[], int, const mxArray*[]) {
  // Each output must be a separate array, because the caller destroys them one by one.
  plhs[0] = plhs[1] = mxCreateDoubleScalar(1);
}
void returnsAnArgument(int, mxArray* plhs[], int, const mxArray* prhs[]) {
  plhs[0] = const_cast<mxArray*>(prhs[0]);
}
void namesAFieldTwice(int, mxArray*[], int, const mxArray*[]) {
  const char* names[] = {"a", "a"};
  mxCreateStructMatrix(1, 1, 2, names);
}
void makesAHugeStruct(int, mxArray*[], int, const mxArray*[]) {
  const char* names[] = {"a", "b"};
  // 2^40 times 2^30 is 2^70 elements, which wraps to 0 in a 64-bit size_t. An unchecked product
  // would look like an empty struct, so the size has to be refused before it is used.
  mxCreateStructMatrix((size_t)1 << 40, (size_t)1 << 30, 2, names);
}
void mallocsTooMuch(int, mxArray*[], int, const mxArray*[]) {
  mxCreateString("kept until the error");
  // This asks for 2^30 bytes, 1024 times the limit of 2^20 the test sets. Without that limit the
  // request might succeed and the case would not end in an error.
  mxMalloc((size_t)1 << 30);
}

TEST(SubhostStructs, MisusesAreHostErrorsThatLeaveNothing) {
  struct Case {
    subhost::EntryPoint entry;
    const char* message;
  };
  const Case cases[] = {
      {setsUnknownField, "mxSetField: no field zz."},
      {setsMissingElement, "mxSetField: no such element."},
      {setsOneArrayTwice, "mxSetField: the array is a field of a struct already."},
      {setsAnArgument, "mxSetField: the array is not one the command made."},
      {setsItself, "mxSetField: a struct cannot hold itself."},
      {returnsAField, "An output is not an array of its own."},
      {returnsOneArrayTwice, "An output is not an array of its own."},
      {returnsAnArgument, "An output is not an array of its own."},
      {namesAFieldTwice, "mxCreateStructMatrix: the field a twice."},
      {makesAHugeStruct, "Out of memory."},
      {mallocsTooMuch, "Out of memory."},
  };
  mxArray* arg = subhost::makeDense(1, 1, {3});
  // The limit must be in place before the loop, as mallocsTooMuch relies on it, and is large
  // enough for the small arrays of the other cases.
  subhost::setMemoryLimit(1 << 20);
  for (const Case& c : cases) {
    // Taken anew for each case and after arg was made, so arg is part of both figures and a leak
    // is pinned to the case that caused it.
    const subhost::MemoryStats before = subhost::memoryStats();
    // Two outputs are asked for since returnsAField and returnsOneArrayTwice write plhs[1]. Every
    // case gets arg, though only two use it.
    subhost::Outcome out = callLinked(c.entry, 2, {arg});
    EXPECT_EQ(out.ending, subhost::Ending::HostError) << c.message;
    EXPECT_EQ(out.message, c.message);
    EXPECT_TRUE(out.results.empty()) << c.message;
    EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays) << c.message;
    EXPECT_EQ(subhost::memoryStats().liveBytes, before.liveBytes) << c.message;
  }
  subhost::setMemoryLimit(0);
  // Two cases tried to give arg away, as a field and as an output. It must still be alive and
  // unchanged.
  EXPECT_EQ(subhost::denseValues(arg), std::vector<double>{3});
  subhost::destroy(arg);
}

// Text, logical values, scalars and shapes, checked inside a command.
void readsAndMakesValues(int, mxArray* plhs[], int, const mxArray*[]) {
  mxArray* s = mxCreateString("hello");
  EXPECT_TRUE(mxIsChar(s));
  EXPECT_EQ(mxGetClassID(s), mxCHAR_CLASS);
  EXPECT_EQ(mxGetM(s), 1u);
  EXPECT_EQ(mxGetN(s), 5u);
  EXPECT_EQ(mxGetScalar(s), (double)'h');
  // Five characters and the terminator fill the six bytes exactly, the smallest size that
  // succeeds.
  char buf[6];
  EXPECT_EQ(mxGetString(s, buf, 6), 0);
  EXPECT_STREQ(buf, "hello");
  // A size of 3 leaves room for two characters and the terminator, hence "he" and the result 1.
  EXPECT_EQ(mxGetString(s, buf, 3), 1);  // truncated, still terminated
  EXPECT_STREQ(buf, "he");
  EXPECT_EQ(mxGetString(s, buf, 0), 1);
  // An array that is not text also gives 1, but the buffer is emptied, so the earlier "he" cannot
  // be mistaken for a result.
  EXPECT_EQ(mxGetString(mxCreateDoubleScalar(1), buf, 6), 1);
  EXPECT_STREQ(buf, "");
  char* text = mxArrayToString(s);
  EXPECT_STREQ(text, "hello");
  mxFree(text);
  EXPECT_EQ(mxArrayToString(mxCreateDoubleScalar(1)), nullptr);
  mxArray* empty = mxCreateString("");
  // Both sizes are unsigned, so a sum of 0 proves that each is 0: the empty text is 0x0, not 1x0.
  EXPECT_EQ(mxGetM(empty) + mxGetN(empty), 0u);
  text = mxArrayToString(empty);
  EXPECT_STREQ(text, "");  // left for the host to reclaim
  EXPECT_EQ(mxGetScalar(empty), 0.0);

  mxArray* t = mxCreateLogicalScalar(true);
  EXPECT_TRUE(mxIsLogical(t));
  EXPECT_FALSE(mxIsNumeric(t));
  EXPECT_EQ(mxGetClassID(t), mxLOGICAL_CLASS);
  EXPECT_EQ(mxGetScalar(t), 1.0);
  EXPECT_EQ(sizeof(mxLogical), 1u);
  mxArray* mask = mxCreateLogicalMatrix(2, 3);
  EXPECT_EQ(mxGetLogicals(mask)[5], false);
  // Values lie column by column, so in a 2x3 matrix index 4 is row 0 of column 2. The test finds
  // the same 1 in fifth place after the call.
  mxGetLogicals(mask)[4] = true;
  EXPECT_EQ(mxGetLogicals(mxCreateDoubleScalar(1)), nullptr);

  mxArray* d = mxCreateDoubleScalar(-2.5);
  EXPECT_TRUE(mxIsNumeric(d));
  EXPECT_EQ(mxGetScalar(d), -2.5);
  EXPECT_EQ(mxGetNumberOfDimensions(mask), 2u);
  EXPECT_EQ(mxGetDimensions(mask)[0], 2u);
  EXPECT_EQ(mxGetDimensions(mask)[1], 3u);
  mxArray* sp = mxCreateSparse(3, 3, 2, mxREAL);
  EXPECT_EQ(mxGetScalar(sp), 0.0);  // nothing stored
  // Column j holds the entries from Jc[j] up to Jc[j+1]. With Jc = 0, 1, 1, 1 there is one entry
  // in column 0 and none in the others, and mxGetScalar reads that stored value.
  mxGetJc(sp)[1] = mxGetJc(sp)[2] = mxGetJc(sp)[3] = 1;
  mxGetPr(sp)[0] = 7;
  EXPECT_EQ(mxGetScalar(sp), 7.0);
  EXPECT_FALSE(mxIsStruct(d) || mxIsCell(d) || mxIsChar(d) || mxIsLogical(d));

  double* block = (double*)mxCalloc(4, sizeof(double));
  EXPECT_EQ(block[3], 0.0);
  mxFree(block);
  mxFree(nullptr);
  mxMalloc(1000);  // reclaimed when the call ends
  plhs[0] = mask;
}

TEST(SubhostStructs, TextLogicalValuesScalarsAndCommandMemory) {
  const subhost::MemoryStats before = subhost::memoryStats();
  subhost::Outcome out = callLinked(readsAndMakesValues, 1);
  ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
  EXPECT_EQ(subhost::classOf(out.result), subhost::ClassId::Logical);
  const mxLogical* mask = mxGetLogicals(out.result);
  EXPECT_EQ(std::vector<int>(mask, mask + 6), (std::vector<int>{0, 0, 0, 0, 1, 0}));
  subhost::destroy(out.result);
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
  EXPECT_EQ(subhost::memoryStats().liveBytes, before.liveBytes);
  // Memory from mxMalloc counts while the call runs.
  EXPECT_GE(subhost::memoryStats().peakBytes, before.liveBytes + 1000);
}

// Sets every output asked for, and plhs[0] when none is.
void setsOutputs(int nlhs, mxArray* plhs[], int, const mxArray*[]) {
  // With nlhs 0 the loop still runs once, as a command may always set plhs[0].
  for (int i = 0; i < (nlhs > 1 ? nlhs : 1); ++i) plhs[i] = mxCreateDoubleScalar(i + 1);
}
void setsSecondOnly(int, mxArray* plhs[], int, const mxArray*[]) {
  plhs[1] = mxCreateString("second");
}

TEST(SubhostStructs, EveryOutputIsTheCallers) {
  const subhost::MemoryStats before = subhost::memoryStats();
  for (int nlhs : {0, 1, 4, 9}) {
    subhost::Outcome out = callLinked(setsOutputs, nlhs);
    ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
    const size_t slots = (size_t)(nlhs > 1 ? nlhs : 1);
    ASSERT_EQ(out.results.size(), slots);
    // The field result is the same pointer as results[0], not a second array, so the loop below
    // destroys each array just once.
    EXPECT_EQ(out.result, out.results[0]);
    EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays + (int64_t)slots);
    for (size_t i = 0; i < slots; ++i) {
      EXPECT_EQ(mxGetScalar(out.results[i]), (double)(i + 1)) << nlhs;
      subhost::destroy(out.results[i]);
    }
  }
  subhost::Outcome out = callLinked(setsSecondOnly, 2);
  ASSERT_EQ(out.results.size(), 2u);
  // An output left unset keeps its place as null, so the second result stays at index 1.
  EXPECT_EQ(out.result, nullptr);
  EXPECT_TRUE(mxIsChar(out.results[1]));
  subhost::destroy(out.results[1]);
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
}

void failsWithIdentifier(int, mxArray*[], int, const mxArray*[]) {
  // Left behind on purpose: the error on the next line ends the command, and the count in the test
  // shows that the host reclaims the matrix.
  mxCreateDoubleMatrix(10, 10, mxREAL);
  // The format ends in a newline, yet the message the test expects has none: the host drops it.
  mexErrMsgIdAndTxt("solver:badOption", "option %s must be at least %d.\n", "maxit", 1);
}
void failsWithoutIdentifier(int, mxArray*[], int, const mxArray*[]) {
  mexErrMsgTxt("plain failure.");
}

TEST(SubhostStructs, ACommandErrorKeepsItsIdentifier) {
  const subhost::MemoryStats before = subhost::memoryStats();
  subhost::Outcome out = callLinked(failsWithIdentifier, 1);
  EXPECT_EQ(out.ending, subhost::Ending::CommandError);
  EXPECT_EQ(out.message, "option maxit must be at least 1.");
  EXPECT_EQ(out.identifier, "solver:badOption");
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
  out = callLinked(failsWithoutIdentifier, 1);
  EXPECT_EQ(out.ending, subhost::Ending::CommandError);
  EXPECT_EQ(out.message, "plain failure.");
  EXPECT_EQ(out.identifier, "");
}

std::string printed;
void collect(const char* text, size_t length) { printed.append(text, length); }
void prints(int, mxArray*[], int, const mxArray*[]) {
  // "%3d" pads 7 to three characters; with the space, "it" and the bar that makes 3 + 1 + 2 + 1 =
  // 7, the count returned.
  EXPECT_EQ(mexPrintf("%3d %s|", 7, "it"), 7);
  std::string wide(2000, 'w');  // longer than the host's first buffer
  mexPrintf("%s\n", wide.c_str());
}

TEST(SubhostStructs, PrintingGoesToTheSinkOrStdout) {
  // The string is shared with the echo test and collect only appends, so it must be emptied before
  // each use.
  printed.clear();
  subhost::setPrintSink(collect);
  subhost::Outcome out = callLinked(prints, 0);
  subhost::setPrintSink(nullptr);
  EXPECT_EQ(out.ending, subhost::Ending::Returned);
  EXPECT_EQ(printed, "  7 it|" + std::string(2000, 'w') + "\n");
  // The sink is off by now, so this second run leaves printed as it was, and the first run's text
  // serves as the expected value for stdout.
  testing::internal::CaptureStdout();
  callLinked(prints, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), printed);
}

TEST(SubhostStructs, TheEchoPlugInCopiesAStructOfEveryKindOfField) {
  const subhost::MemoryStats before = subhost::memoryStats();
  mxArray* inner = subhost::makeStruct(1, 1, {"word"});
  mxSetField(inner, 0, "word", mxCreateString("hi"));
  mxArray* s = subhost::makeStruct(1, 1, {"tol", "v", "flag", "name", "inner"});
  mxSetField(s, 0, "tol", subhost::makeDense(1, 1, {1e-8}));
  mxSetField(s, 0, "v", subhost::makeDense(1, 3, {1, 2, 3}));
  mxSetField(s, 0, "flag", mxCreateLogicalScalar(true));
  mxSetField(s, 0, "name", mxCreateString("name"));
  // From here s owns inner and, through it, the word, so destroying s is enough to free the whole
  // tree.
  mxSetField(s, 0, "inner", inner);
  printed.clear();
  subhost::setPrintSink(collect);
  subhost::Outcome out = plugins::run("echo_struct", 4, {s});
  subhost::setPrintSink(nullptr);
  ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
  EXPECT_EQ(printed, "echo_struct: struct of 5 fields\n");
  ASSERT_EQ(out.results.size(), 4u);
  mxArray* c = out.results[0];
  ASSERT_NE(c, s);
  EXPECT_EQ(mxGetNumberOfFields(c), 5);
  EXPECT_EQ(mxGetScalar(mxGetField(c, 0, "tol")), 1e-8);
  EXPECT_EQ(subhost::denseValues(mxGetField(c, 0, "v")), (std::vector<double>{1, 2, 3}));
  EXPECT_TRUE(mxIsLogical(mxGetField(c, 0, "flag")) && mxGetLogicals(mxGetField(c, 0, "flag"))[0]);
  char text[8];
  EXPECT_EQ(mxGetString(mxGetField(mxGetField(c, 0, "inner"), 0, "word"), text, sizeof text), 0);
  EXPECT_STREQ(text, "hi");
  EXPECT_EQ(mxGetString(out.results[1], text, sizeof text), 0);
  EXPECT_STREQ(text, "struct");
  EXPECT_FALSE(mxGetLogicals(out.results[2])[0]);
  EXPECT_EQ(mxGetScalar(out.results[3]), 5.0);
  // The copy and the input are destroyed separately. A field shared between them would be freed
  // twice, and one forgotten would show in the totals below.
  for (mxArray* r : out.results) subhost::destroy(r);
  subhost::destroy(s);
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
  EXPECT_EQ(subhost::memoryStats().liveBytes, before.liveBytes);

  mxArray* id = mxCreateString("echo:chosen");
  mxArray* one = subhost::makeDense(1, 1, {1});
  // The text of the second argument must come back both as the identifier and inside the message.
  // The arguments stay the test's after the error and are destroyed here.
  out = plugins::run("echo_struct", 1, {one, id});
  EXPECT_EQ(out.ending, subhost::Ending::CommandError);
  EXPECT_EQ(out.identifier, "echo:chosen");
  EXPECT_EQ(out.message, "echo_struct: failed with identifier echo:chosen (42).");
  subhost::destroy(id);
  subhost::destroy(one);
}

}  // namespace
