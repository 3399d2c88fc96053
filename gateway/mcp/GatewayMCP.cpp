// mcpgate's evaluation callbacks into the user's function.
#include "gateway/mcp/GatewayMCP.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "mex.h"

#include "core/OutputFormat.hpp"
#include "gateway/common/GatewayCommon.hpp"
#include "gateway/common/GatewayInput.hpp"
#include "gateway/common/GatewaySession.hpp"
#include "problems/MCP.hpp"

namespace {

Gateway_FunctionState function_state = {};

MCP_Interface interface_table = {nullptr,
                                 Gateway_ProblemSize,
                                 Gateway_Bounds,
                                 Gateway_FunctionEvaluation,
                                 Gateway_JacobianEvaluation,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};

// The user's function is called by its name, with the host's errors
// trapped. A trapped call reports only that it failed: to pass on the
// function's own message and identifier, a call that failed is made once
// more, at the same point, through the host's cellfun with an error handler,
// which hands the host's error record back as every output. (A call through
// cellfun, with its handle and its cells, cost 20 us more than a call by
// name; a small solve calls the function a dozen times or more.)
constexpr const char* kErrorHandler = "@(err, varargin) deal(err, err, err)";

// The host arrays of one evaluation, destroyed on every way out: the
// results f, J, domerr and, for a call through cellfun, the arguments x and
// flag, each in a 1-by-1 cell. value[k] is the content of result k.
struct Evaluation {
  mxArray* result[3] = {nullptr, nullptr, nullptr};
  mxArray* argument[2] = {nullptr, nullptr};
  const mxArray* value[3] = {nullptr, nullptr, nullptr};
  Evaluation() = default;
  Evaluation(const Evaluation&) = delete;
  Evaluation& operator=(const Evaluation&) = delete;
  ~Evaluation() {
    DropResults();
    for (mxArray* a : argument) {
      if (a != nullptr) mxDestroyArray(a);
    }
  }
  void DropResults() {
    for (mxArray*& a : result) {
      if (a != nullptr) mxDestroyArray(a);
      a = nullptr;
    }
    for (const mxArray*& v : value) v = nullptr;
  }
};

// One output of a host function called with one input, or a failure that
// names what could not be made.
mxArray* HostValue(const char* function, mxArray* input, const char* what) {
  mxArray* output = nullptr;
  mxArray* error = mexCallMATLABWithTrap(1, &output, 1, &input, function);
  if (error != nullptr) mxDestroyArray(error);
  mxDestroyArray(input);
  if (error != nullptr || output == nullptr) Gateway_Fail("The host could not make %s.", what);
  return output;
}

// The most of a message and of an identifier a host error carries
// (Gateway_KeepMessage keeps 2047 and 255 characters), and the mark that
// ends a message cut to fit. A longer identifier is left out: cut, it would
// name another one.
constexpr std::size_t kMessageRoom = 2047;
constexpr std::size_t kIdentifierRoom = 255;
constexpr const char* kCutMark = " [... cut: the message has %zu characters]";

// A text field of a host error record, whole ("" when it has none). Read
// into a buffer of its own length: a fixed one of 512 characters could not
// take a longer message, and the user was told "no message".
std::string ErrorField(const mxArray* error, const char* field) {
  const mxArray* value = mxGetField(error, 0, field);
  if (value == nullptr || !mxIsChar(value)) return "";
  std::string text(mxGetNumberOfElements(value) + 1, '\0');
  if (mxGetString(value, &text[0], text.size()) != 0) return "";
  text.resize(std::strlen(text.c_str()));
  return text;
}

// text cut to at most room characters, with a mark that says it was cut
// and how long it was.
std::string CutToFit(const std::string& text, std::size_t room) {
  if (text.size() <= room) return text;
  char mark[96];
  std::snprintf(mark, sizeof mark, kCutMark, text.size());
  const std::size_t mark_length = std::strlen(mark);
  const std::size_t kept = room > mark_length ? room - mark_length : 0;
  return text.substr(0, kept) + mark;
}

// True when value is the host's error record, as the error handler hands
// it back: a struct with message, identifier and index fields.
bool IsErrorRecord(const mxArray* value) {
  return value != nullptr && mxIsStruct(value) && mxGetNumberOfElements(value) == 1 &&
         mxGetField(value, 0, "message") != nullptr &&
         mxGetField(value, 0, "identifier") != nullptr && mxGetField(value, 0, "index") != nullptr;
}

// The failure for an error that the user's function raised, with its
// message and identifier.
[[noreturn]] void FailWithUserError(const mxArray* error) {
  std::string message = ErrorField(error, "message");
  std::string identifier = ErrorField(error, "identifier");
  if (identifier.size() > kIdentifierRoom) identifier.clear();
  // A refused re-entry says more than the host's report of the failure.
  const char* refused = Gateway_RefusalBehind(message.c_str(), identifier.c_str());
  if (refused[0] != '\0') message = refused;
  if (message.empty()) message = "no message";
  const std::string lead =
      std::string("Evaluation function ") + function_state.name + " raised an error: ";
  const std::size_t room = kMessageRoom > lead.size() ? kMessageRoom - lead.size() : 0;
  Gateway_FailWithId(identifier.c_str(), "%s%s", lead.c_str(), CutToFit(message, room).c_str());
}

// Calls function with the inputs in the host, its errors trapped, SIGINT
// the host's meanwhile; true when it returned its three outputs.
bool CallHost(Evaluation& e, mxArray* inputs[], int count, const char* function) {
  Gateway_ForgetRefusal();
  mxArray* error = nullptr;
  {
    Gateway_HostSignalScope host_signal;
    error = mexCallMATLABWithTrap(3, e.result, count, inputs, function);
  }
  if (error != nullptr) mxDestroyArray(error);
  return error == nullptr && e.result[0] != nullptr && e.result[1] != nullptr &&
         e.result[2] != nullptr;
}

// The host arrays of the calls through cellfun, made at the first one.
void PrepareHandler() {
  Gateway_FunctionState& s = function_state;
  if (s.error_handler != nullptr) return;
  s.function = HostValue("str2func", mxCreateString(s.name), "a handle of the function");
  s.error_handler = HostValue("str2func", mxCreateString(kErrorHandler), "an error handler");
  s.uniform_name = mxCreateString("UniformOutput");
  s.uniform_value = mxCreateLogicalScalar(false);
  s.handler_name = mxCreateString("ErrorHandler");
}

// The failed call once more through cellfun, with the same arguments: the
// error the function raised, or a failure of the call itself (the function
// gave fewer outputs than asked), as a Gateway_Failure. A function that
// fails no more is a failure too: the call it failed is what counts.
[[noreturn]] void FailThroughHandler(Evaluation& e) {
  PrepareHandler();
  for (int k = 0; k < 2; ++k) {
    e.argument[k] = mxCreateCellMatrix(1, 1);
    mxSetCell(e.argument[k], 0, mxDuplicateArray(function_state.arguments[k]));
  }
  mxArray* inputs[] = {function_state.function,
                       e.argument[0],
                       e.argument[1],
                       function_state.uniform_name,
                       function_state.uniform_value,
                       function_state.handler_name,
                       function_state.error_handler};
  const bool called = CallHost(e, inputs, 7, "cellfun");
  for (int k = 0; k < 3; ++k) {
    if (called && mxIsCell(e.result[k]) && mxGetNumberOfElements(e.result[k]) == 1) {
      e.value[k] = mxGetCell(e.result[k], 0);
    }
    if (e.value[k] == nullptr) {
      Gateway_Fail("Evaluation function %s must return f, J and domerr.", function_state.name);
    }
  }
  if (IsErrorRecord(e.value[2])) FailWithUserError(e.value[2]);
  Gateway_Fail(
      "Evaluation function %s raised an error, and none when called once more at the "
      "same point.",
      function_state.name);
}

// Calls fname(x, flag) in the host with the host's errors trapped and
// handed back, so that an error in the user's function comes back here
// instead of unwinding through the library.
void CallUser(Evaluation& e, int n, const double* x, double flag) {
  mxArray** arguments = function_state.arguments;
  if (n > 0) std::memcpy(mxGetPr(arguments[0]), x, sizeof(double) * n);
  *mxGetPr(arguments[1]) = flag;
  if (CallHost(e, arguments, 2, function_state.name)) {
    for (int k = 0; k < 3; ++k) e.value[k] = e.result[k];
    return;
  }
  e.DropResults();
  FailThroughHandler(e);
}

// domerr truncated toward zero and kept within the int range; NaN is one
// domain error.
int DomainErrors(const mxArray* domerr) {
  if (!(mxIsNumeric(domerr) || mxIsLogical(domerr)) || mxIsComplex(domerr) ||
      mxGetNumberOfElements(domerr) != 1) {
    Gateway_Fail("Evaluation function %s must return domerr as a real scalar.",
                 function_state.name);
  }
  const double value = mxGetScalar(domerr);
  if (std::isnan(value)) return 1;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483647.0) return -2147483647;
  return static_cast<int>(value);
}

void CopyF(const mxArray* result, int n, double* f) {
  if (!mxIsDouble(result) || mxIsComplex(result) || mxIsSparse(result) ||
      mxGetNumberOfElements(result) < static_cast<std::size_t>(n)) {
    Gateway_Fail(
        "Evaluation function %s must return f as a real full double array of at "
        "least %d entries.",
        function_state.name, n);
  }
  if (n > 0) std::memcpy(f, mxGetPr(result), sizeof(double) * n);
  Gateway_GetState()->f_defined = 1;
}

// Checks J and writes it in the exchange form; returns its entry count.
int CopyJacobian(const mxArray* J, int n, int room, int* col_start, int* col_len, int* row,
                 double* value) {
  if (!Gateway_IsRealSparse(J, n)) {
    Gateway_Fail("Evaluation function %s must return J as a real sparse %d-by-%d matrix.",
                 function_state.name, n, n);
  }
  char what[320];
  OutputFormat_Print(what, sizeof what, "The Jacobian returned by %s", function_state.name);
  const int count = Gateway_SparseEntries(J, n, what);
  if (count > function_state.jacobian_limit || count > room) {
    Gateway_Fail("Jacobian has too many entries: update nnz in sarnmcp.m\n");
  }
  const mwIndex* start = mxGetJc(J);
  const mwIndex* index = mxGetIr(J);
  const double* entries = mxGetPr(J);
  for (int j = 0; j < n; ++j) {
    col_start[j] = static_cast<int>(start[j]) + 1;
    col_len[j] = static_cast<int>(start[j + 1] - start[j]);
  }
  for (int k = 0; k < count; ++k) {
    row[k] = static_cast<int>(index[k]) + 1;
    value[k] = entries[k];
  }
  return count;
}

void CheckSize(int n) {
  if (n != Gateway_GetState()->n) {
    Gateway_Fail("Evaluation of %s asked for %d variables instead of %d.", function_state.name, n,
                 Gateway_GetState()->n);
  }
}

}  // namespace

Gateway_FunctionState* Gateway_GetFunctionState() { return &function_state; }

void Gateway_PrepareCalls() {
  Gateway_FunctionState& s = function_state;
  s.arguments[0] = mxCreateDoubleMatrix(Gateway_GetState()->n, 1, mxREAL);
  s.arguments[1] = mxCreateDoubleScalar(0.0);
}

void Gateway_ReleaseCalls() {
  Gateway_FunctionState& s = function_state;
  for (mxArray** a : {&s.arguments[0], &s.arguments[1], &s.function, &s.error_handler,
                      &s.uniform_name, &s.uniform_value, &s.handler_name}) {
    if (*a != nullptr) mxDestroyArray(*a);
    *a = nullptr;
  }
}

void Gateway_ForgetFunctionState() { function_state = Gateway_FunctionState{}; }

int Gateway_FunctionEvaluation(void*, int n, const double* x, double* f) {
  CheckSize(n);
  Evaluation e;
  CallUser(e, n, x, 0.0);
  const int result = DomainErrors(e.value[2]);
  if (result == 0) CopyF(e.value[0], n, f);
  return result;
}

int Gateway_JacobianEvaluation(void*, int n, const double* x, int want_f, double* f, int* nnz,
                               int* col_start, int* col_len, int* row, double* value) {
  CheckSize(n);
  Evaluation e;
  CallUser(e, n, x, 1.0);
  const int result = DomainErrors(e.value[2]);
  if (result == 0) {
    if (want_f != 0) CopyF(e.value[0], n, f);
    *nnz = CopyJacobian(e.value[1], n, *nnz, col_start, col_len, row, value);
    function_state.jacobian_defined = 1;
  } else {
    // No Jacobian at x: an empty one, so that nothing reads stale entries.
    for (int j = 0; j < n; ++j) {
      col_start[j] = 1;
      col_len[j] = 0;
    }
    *nnz = 0;
    function_state.jacobian_defined = 0;
  }
  return result;
}

void Gateway_SetInterface(MCP* mcp) { MCP_SetInterface(mcp, &interface_table); }
