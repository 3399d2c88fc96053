// Crash phase: moves the start point of the Newton method towards the
// solution's active set before the first major iteration.
//
// Crash_Newton is a projected Newton method. At x it splits the variables
// into the active set (by the semismooth rule on x - mid(l, u, x - F): held
// at the lower bound where x - F is at or below it and F_i > 0, at the
// upper bound where x - F is at or above it and F_i < 0) and the rest,
// solves the Newton system of the rest with the active variables moved
// onto their bounds,
//   (J_II + mu I) d_I = -F_I - J_IA d_A,
// through the timed basis of the Workspace (kept factored from step to step
// and updated by column replacements while J stays the same, see
// solver/CrashMatrix.hpp) or, from 500 variables on, through SuiteSparse
// (solver/CrashSparse.hpp: one fill-reducing order for the phase, CHOLMOD
// for symmetric blocks, UMFPACK otherwise, kept factors with a low-rank
// update for nearby free sets), and searches along the line or the projected arc
// towards x + d (nonmonotone Armijo on the crash merit function against the
// largest merit of the latest five points, at most
// crash_minor_iteration_limit trials). The first step takes every variable
// as free (a full Newton step that the projection cuts back to the bounds);
// when it fails, the active set of the start point is used (at once on the
// SuiteSparse path with a Jacobian that is not symmetric: its full LU costs
// many times that of its blocks). When the active
// set moves as a front, the free set of the next step is widened along it
// (solver/CrashFront.hpp; after a correction or a shortened step only when
// that step is factored afresh anyway); a widened set whose direction takes
// widened variables beyond a bound gives them back to the active set and
// solves again (three times at most), and one that yields no full step is
// dropped for the rule's own set. The proximal term mu starts at
// min(crash_proximal_merit_factor * residual,
// crash_proximal_initial_maximum) with crash_perturb, else at 0; a singular
// system or a failed search raises it (crash_proximal_increase_factor, at
// most crash_proximal_maximum) and tries again; after each step it shrinks
// by crash_proximal_shrink_factor and is dropped below
// crash_proximal_minimum; on the SuiteSparse path it is dropped once a step
// changes at most n / 5 memberships, so that the last steps are full
// semismooth Newton steps (a step that then fails
// takes a proximal term again, as above). On the SuiteSparse path a step
// without the proximal term and without a widened set is a full step: x
// moves to the Newton point of its memberships projected onto the bounds,
// without a line search, and the next memberships are those the rule
// gives at the Newton point itself with F there predicted by J (a held
// variable whose predicted F pulls it off its bound is freed, a free one
// that reached a bound is held): the semismooth Newton method without
// projection. Where the first step takes the rule's own set, the full
// steps start with it. The least merit met must fall at least once in
// every four full steps and each full step's merit stay within a thousand
// times it, and the memberships of a full step must not be those of an
// earlier one (a cycle; fingerprints of the latest 64 are kept); else the
// full steps end for the phase and the steps search again, with the
// proximal term of the start, from the point of least merit. The phase stops after
// crash_iteration_limit
// steps, when the residual falls below crash_convergence_tolerance, when a
// step changes fewer than crash_nbchange_limit active-set memberships, when
// no step can be found, or at an interrupt. When the memberships settle
// with a proximal term in use on a Jacobian that stayed the same over the
// step (a linear problem), one more step is taken first with mu = 0: the
// Newton point of the settled memberships, which solves the problem when
// they are its solution's; when it moves memberships, the phase goes on
// from there. Where that system is singular the step takes a proximal term
// after all; such a step is kept only when it changes fewer than
// crash_nbchange_limit memberships, else the phase ends at the point where
// they settled (evaluated once more). It ends at the point of least merit
// it met (evaluated once more when that is not the latest point), after an
// interrupt too: the jump goes on once x holds that point.
//
// Both operations work in place on the driver's point x (reduced problem,
// n entries, inside its bounds) and function-Jacobian pair FJ, which holds F
// and J at x on entry. A step is committed to x together with its F and J
// (F alone where the Jacobian is declared constant, MCP_ConstantJacobian:
// the J of FJ holds at every point), so x and FJ agree whenever the phase
// ends, by an interrupt jump too. The
// step record (Information layout) receives crash_iterations,
// function_evaluations, jacobian_evaluations and mstep_request (1 when a
// step was taken); its output_mask limits the crash log, which goes to the
// status stream, and also to the log stream with output_crash_iterations,
// one line every output_crash_iterations_frequency steps.
//
// Scratch: Workspace vectors 1 to 11 and integer vectors 1 to 6, named in
// Crash.cpp (ScratchVector, ScratchIVector: the direction, the right-hand
// side, the merit gradient, the accepted point, x + d, the solution of the
// system, the refinement of a solve with kept factors, the best point, the
// point where the memberships settled, the start; the basis columns, the
// active set, the front's memberships of the rule, widened marks and
// search queue, the memberships of the interior phase or of a full step's
// Newton point), the matrix and the timed basis. The phase
// holds a Workspace reference and a trial function-Jacobian pair while it
// runs, and on the SuiteSparse path its record, and releases them on every
// path out.
#pragma once

#include <cstdint>

struct DenseVector;
struct FunctionJacobian;
struct Information;
struct MCP;

// What the latest Crash_Newton did: its steps, the factorizations of its
// Newton matrix from scratch, the column replacements that updated them,
// the refinement steps (one extra solve each) of solves with kept factors,
// and the Newton systems solved (a step's tries with larger proximal terms
// and corrections of a widened set each solve one).
// Zero before the first crash; kept after it for the caller to read.
struct CrashStatistics {
  std::int32_t steps;
  std::int32_t factorizations;
  std::int32_t updates;
  std::int32_t refinements;
  std::int32_t systems;
  std::int32_t interior;  // iterations of the interior phase
};
CrashStatistics Crash_GetStatistics();

// Projected Newton crash. crash_method automatic or pnewton runs it;
// bdiff and smooth run it after the warning
// "Crash: %s method not available; using pnewton.\n".
void Crash_Newton(MCP* mcp, Information* record, DenseVector* x, FunctionJacobian* FJ);

// Perturbation without iterations (crash_method none, crash_perturb yes):
// when proximal_perturbation is 0 it becomes crash_proximal_merit_factor
// times the residual at x, kept within [crash_proximal_minimum,
// crash_proximal_initial_maximum]. Nothing happens with crash_perturb no.
void Crash_Perturb(MCP* mcp, Information* record, DenseVector* x, FunctionJacobian* FJ);
