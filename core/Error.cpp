// Error reporting: fatal errors, solver errors and warnings.
#include "core/Error.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/OutputFormat.hpp"

namespace {

// The record that current points to until Error_SetInterface replaces it. With no callbacks,
// errors and warnings only print.
Error_Interface default_interface = {nullptr, nullptr, nullptr};
// Stored by pointer, so a record passed to Error_SetInterface must stay alive for as long as it is
// installed. Error_Reset points current back at default_interface.
Error_Interface* current = &default_interface;

// The whole text, however long.
std::string FormatMessage(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  // The stack buffer and the vector are both handed to OutputFormat_Whole, which returns the
  // finished text. A null result becomes an empty message.
  char buffer[1024];
  std::vector<char> large;
  const char* text = OutputFormat_Whole(buffer, sizeof buffer, &large, format, args);
  // The text is copied into a std::string here, while buffer and large, either of which may hold
  // it, are still in scope.
  return text != nullptr ? std::string(text) : std::string();
}

// The on_error slot of the throwing record. It ignores the context and turns the text into
// SolverErrorException, so the exit in RaiseSolverError is not reached.
void ThrowSolverError(void*, const char* text) { throw SolverErrorException(text); }

Error_Interface throwing_interface = {nullptr, ThrowSolverError, nullptr};

[[noreturn]] void RaiseSolverError(const std::string& text) {
  // Status and listing always get solver errors. The log gets them only when the common option
  // output_errors is on.
  int mode = OUTPUT_STATUS | OUTPUT_LISTING;
  if (Options_CommonBool(COMMON_OUTPUT_ERRORS)) mode |= OUTPUT_LOG;
  Output_Printf(mode, "  ** SOLVER ERROR **\n");
  Output_Printf(mode, "%s", text.c_str());
  // The callback runs after the text is printed. A callback that throws leaves from here;
  // otherwise the process exits with status -1.
  if (current != nullptr && current->on_error != nullptr) {
    current->on_error(current->context, text.c_str());
  }
  std::exit(-1);
}

[[noreturn]] void RaiseFatalError(const std::string& text) {
  // Uses neither Output, Options nor the installed interface, only stderr, which is flushed before
  // the exit.
  std::fputs("  ** FATAL ERROR **\n", stderr);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::exit(-1);
}

}  // namespace

void Error_FatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatMessage(format, args);
  // va_end must run before RaiseFatalError, because that call never returns.
  va_end(args);
  RaiseFatalError(text);
}

void Error_SolverError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatMessage(format, args);
  // va_end must run before RaiseSolverError, which never returns to this frame.
  va_end(args);
  RaiseSolverError(text);
}

void Error_Warning(const char* format, ...) {
  int mode = OUTPUT_STATUS;
  if (Options_CommonBool(COMMON_OUTPUT_WARNINGS)) mode |= OUTPUT_LOG;
  // A warning that no stream and no callback takes is not even formatted
  // (a plug-in's solve warns of its basis modifications at every call).
  const bool told = current != nullptr && current->on_warning != nullptr;
  if (!told && !Output_Heard(mode)) return;
  va_list args;
  va_start(args, format);
  std::string text = FormatMessage(format, args);
  va_end(args);
  Output_Printf(mode, "  ** WARNING **\n");
  Output_Printf(mode, "%s", text.c_str());
  if (current != nullptr && current->on_warning != nullptr) {
    current->on_warning(current->context, text.c_str());
  }
}

void Error_SetInterface(Error_Interface* record) {
  // A null record is a fatal error, and that path does not go through current.
  if (record == nullptr) Error_FatalReport("Error", __LINE__, "SetInterface", "null argument");
  current = record;
}

void Error_Reset() { current = &default_interface; }

void Error_Report(const char* module, int line, const char* operation, const char* message) {
  Error_SolverError("%s(%d): %s: %s\n", module, line, operation, message);
}

void Error_FatalReport(const char* module, int line, const char* operation, const char* message) {
  Error_FatalError("%s(%d): %s: %s\n", module, line, operation, message);
}

// The address of one shared record with a null context. Every caller that installs it shares that
// same object.
Error_Interface* Error_ThrowingInterface() { return &throwing_interface; }
