// Output streams.
#include "core/Output.hpp"

#include <cstdarg>
#include <vector>

#include "core/Error.hpp"
#include "core/OutputFormat.hpp"

namespace {

std::FILE* streams[3] = {nullptr, nullptr, nullptr};  // log, status, listing
Output_Interface default_interface = {nullptr, Output_DefaultPrint, Output_DefaultFlush};
Output_Interface* current = &default_interface;

}  // namespace

namespace {

// True unless the default record is current and none of the selected
// streams is set: then the text would go nowhere, and is not even formatted
// (a solve prints its option listing and its iteration log to the status
// stream, which a plug-in does not set).
bool Heard(int mode) {
  if (current != &default_interface) return true;
  for (int k = 0; k < 3; ++k) {
    if ((mode & (1 << k)) && streams[k] != nullptr) return true;
  }
  return false;
}

}  // namespace

void Output_Printf(int mode, const char* format, ...) {
  if (format == nullptr || !Heard(mode)) return;
  char buffer[1024];
  std::vector<char> large;
  va_list args;
  va_start(args, format);
  const char* text = OutputFormat_Whole(buffer, sizeof buffer, &large, format, args);
  va_end(args);
  current->print(current->context, mode, text != nullptr ? text : "");
}

void Output_Flush(int mode) {
  if (current->flush != nullptr) current->flush(current->context, mode);
}

void Output_SetLogFile(std::FILE* stream) { streams[0] = stream; }
void Output_SetStatusFile(std::FILE* stream) { streams[1] = stream; }
void Output_SetListingFile(std::FILE* stream) { streams[2] = stream; }

void Output_SetInterface(Output_Interface* record) {
  if (record == nullptr || record->print == nullptr) {
    Error_FatalReport("Output", __LINE__, "SetInterface", "null element");
  }
  current = record;
}

void Output_Reset() {
  Output_Flush(OUTPUT_ALL);
  current = &default_interface;
}

void Output_DefaultPrint(void*, int mode, const char* text) {
  if (text == nullptr) return;
  for (int k = 0; k < 3; ++k) {
    if ((mode & (1 << k)) && streams[k] != nullptr) std::fputs(text, streams[k]);
  }
}

void Output_DefaultFlush(void*, int mode) {
  for (int k = 0; k < 3; ++k) {
    if ((mode & (1 << k)) && streams[k] != nullptr) std::fflush(streams[k]);
  }
}
