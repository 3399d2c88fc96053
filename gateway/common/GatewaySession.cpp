// The life of one plug-in call: entry, exits, log, options, solve.
#include "gateway/common/GatewaySession.hpp"

#include <cstring>
#include <limits>

#include "core/Options.hpp"
#include "core/Output.hpp"
#include "core/Workspace.hpp"
#include "gateway/common/GatewayCall.hpp"
#include "gateway/common/GatewayCommon.hpp"
#include "gateway/common/GatewayMemory.hpp"
#include "problems/MCP.hpp"
#include "solver/Information.hpp"
#include "solver/Sarn.hpp"
#include "solver/SarnOptions.hpp"

namespace {

// These buffers are static so that the text outlives the caught exception: Gateway_RunCall copies
// e.what() here, leaves the catch block, runs Gateway_Abandon and only then raises the host error.
// snprintf cuts the texts to 2047 and 255 characters.
char kept_message[2048];
char kept_identifier[256];
char refusal[256];
char refusal_identifier[64];
// RefusalBehind returns this copy because it clears refusal before it returns.
char taken_refusal[256];
// Once the solve has run long enough to be watched, what the library
// flushes reaches the log at once.
void OnWindowOpen(void* context) {
  Gateway_WriteLogAtOnce(&static_cast<Gateway_Call*>(context)->log);
}

}  // namespace

Gateway_Call Gateway_NewCall(const Gateway_Plugin* plugin) {
  Gateway_Call call;
  // Zeroing sets busy and both window flags to false before plugin and log are filled in.
  std::memset(&call, 0, sizeof call);
  call.plugin = plugin;
  call.log = Gateway_NewLog();
  return call;
}

bool Gateway_Enter(Gateway_Call* call) {
  // A refused re-entry returns before touching anything, so the running call's state, window, log
  // and memory stay as they are.
  if (call->busy) return false;
  call->busy = true;
  // Process-wide state is forgotten before the memory is released, so no stored pointer into the
  // region outlives it.
  Gateway_ForgetCall(call);
  // What a call that never reached its end left behind: its signal window
  // is forgotten, its log ended and the memory it held given back.
  Gateway_ForgetSignalWindow(&call->window);
  Gateway_EndLog(&call->log);
  Gateway_ReleaseCallMemory();
  return true;
}

void Gateway_Leave(Gateway_Call* call) { call->busy = false; }

void Gateway_Abandon(Gateway_Call* call) {
  Gateway_ForgetCall(call);
  // Unlike Gateway_Enter, this closes the window, so the host's disposition and mask come back
  // when it had opened.
  Gateway_CloseSignalWindow(&call->window);
  Gateway_EndLog(&call->log);
  Gateway_ReleaseCallMemory();
  // busy is cleared last, after everything the failed call held has been released.
  call->busy = false;
}

void Gateway_ForgetCall(const Gateway_Call* call) {
  Gateway_ForgetState();
  call->plugin->forget_state();
}

void Gateway_KeepMessage(const char* text, const char* identifier) {
  std::snprintf(kept_message, sizeof kept_message, "%s", text);
  std::snprintf(kept_identifier, sizeof kept_identifier, "%s",
                identifier != nullptr ? identifier : "");
}

void Gateway_RaiseKeptMessage() {
  // An empty identifier falls through to the plain mexErrMsgTxt form.
  if (kept_identifier[0] != '\0') mexErrMsgIdAndTxt(kept_identifier, "%s", kept_message);
  mexErrMsgTxt(kept_message);
  // mexErrMsgTxt does not return; this keeps the promise if a host's does.
  throw Gateway_Failure(kept_message);
}

void Gateway_RefuseReentry(const Gateway_Call* call) {
  // The text is kept in static buffers so that Gateway_RefusalBehind can still recognise it when
  // the user's error reaches the running call.
  std::snprintf(refusal, sizeof refusal, "%s cannot be called again while it is solving.",
                call->plugin->name);
  std::snprintf(refusal_identifier, sizeof refusal_identifier, "%s:reentry", call->plugin->name);
  mexErrMsgIdAndTxt(refusal_identifier, "%s", refusal);
  // mexErrMsgIdAndTxt does not return; this keeps the promise if a host's does.
  throw Gateway_Failure(refusal);
}

void Gateway_ForgetRefusal() {
  refusal[0] = '\0';
  refusal_identifier[0] = '\0';
}

const char* Gateway_RefusalBehind(const char* message, const char* identifier) {
  // The refusal counts when the identifier is exactly "<plugin>:reentry", or when the message
  // contains the refusal text anywhere, as when the user's function wraps it in an error of its
  // own.
  const bool behind = refusal[0] != '\0' && (std::strcmp(identifier, refusal_identifier) == 0 ||
                                             std::strstr(message, refusal) != nullptr);
  std::snprintf(taken_refusal, sizeof taken_refusal, "%s", behind ? refusal : "");
  // The refusal is forgotten whether it matched or not, so a second call returns the empty string.
  Gateway_ForgetRefusal();
  return taken_refusal;
}

Options* Gateway_CreateOptions() {
  Options* options = Sarn_CreateOptions();
  Sarn_AddOptions(options);
  Options_Default(options);
  return options;
}

void Gateway_PrintLink() { Output_Printf(OUTPUT_ALL, "%s: Matlab Link\n", Sarn_Version()); }

void Gateway_PrintDegenerateExit() {
  Output_Printf(OUTPUT_LOG | OUTPUT_STATUS, "\n ** EXIT - solution found (degenerate model).\n");
}

void Gateway_PrintTooLargeExit() {
  Output_Printf(OUTPUT_LOG | OUTPUT_STATUS, "\n ** EXIT - model too large.\n");
}

void Gateway_PrintSize(std::int32_t n, std::int32_t nnz) {
  // The square is taken in double so that large n cannot overflow 32 bits. With n = 4 and nnz = 6,
  // 100 * 6 / 16 prints 37.50%.
  const double square = static_cast<double>(n) * static_cast<double>(n);
  Output_Printf(OUTPUT_ALL, "%d row/cols, %d non-zeros, %3.2f%% dense.\n\n", n, nnz,
                100.0 * static_cast<double>(nnz) / square);
}

void Gateway_UseStartVector(Options* options, const double* values, std::int32_t n) {
  Lemke_SetStartVector(values, n);
  // These are set before Gateway_Solve reads "sarn.opt", so the file can switch presolve or the
  // crash phase back on.
  Options_Set(options, "pre no");
  Options_Set(options, "cra_met none");
  Options_Set(options, "cra_per no");
  Options_Set(options, "lem_sta first");
}

int Gateway_Solve(Gateway_Call* call, Options* options, MCP* mcp) {
  // The file is read after the defaults and the forced lines, so its lines win.
  Options_Read(options, "sarn.opt");
  Options_Display(options);
  Information info;
  std::memset(&info, 0, sizeof info);
  info.output_mask = OUTPUT_ALL;
  info.factor_given_basis = 1;
  info.start_from_given_basis = 1;
  const Gateway_State* problem = Gateway_GetState();
  // If Sarn_Solve throws, the close below never runs; Gateway_Abandon's CloseSignalWindow restores
  // the disposition instead.
  Gateway_ArmSignalWindow(&call->window, problem->n, problem->nnz, OnWindowOpen, call);
  const int code = Sarn_Solve(mcp, &info);
  Gateway_CloseSignalWindow(&call->window);
  return code;
}

void Gateway_CreateOutputs(int nlhs, mxArray* plhs[], std::int32_t n, double** status,
                           double** time) {
  plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
  plhs[1] = mxCreateDoubleMatrix(1, 1, mxREAL);
  // Output 3 exists only when nlhs > 2, and ReturnSolution writes it only under the same test.
  if (nlhs > 2) plhs[2] = mxCreateDoubleMatrix(n, 1, mxREAL);
  *status = mxGetPr(plhs[0]);
  *time = mxGetPr(plhs[1]);
}

void Gateway_ReturnSolution(MCP* mcp, double* z, int nlhs, mxArray* plhs[]) {
  const Gateway_State* state = Gateway_GetState();
  const std::int32_t n = state->n;
  if (n > 0) std::memcpy(z, MCP_XArray(mcp), sizeof(double) * n);
  if (nlhs <= 2) return;
  double* F = mxGetPr(plhs[2]);
  const double* f = MCP_FArray(mcp);
  for (std::int32_t i = 0; i < n; ++i) {
    // When f_defined is 0, every F entry is NaN rather than a stale f value.
    F[i] = state->f_defined ? f[i] : std::numeric_limits<double>::quiet_NaN();
  }
}
