// The convex QPs of the Maros-Meszaros collection, as the benchmarks read
// them: a binary file per problem (written once from the collection's MAT
// files by bench/maros/convert.m), the published optimal objectives, and the
// optimality conditions of a QP as an LCP with bounds.
//
//   minimise    1/2 x'Qx + c'x + constant
//   subject to  rl <= A x <= ru,   lb <= x <= ub
//
// The LCP's variables are (x, y, s): x the QP's variables in [lb, ub]; one
// multiplier y_i for each row with a finite side (free rows are dropped);
// one slack s_i in [rl_i, ru_i] for each ranged row (both sides finite and
// different). With L = 1/2 x'Qx + c'x - y'(A x - r):
//   F_x = Q x + c - A'y
//   F_y = A_i x - rl_i        y_i >= 0      (only rl_i finite)
//         A_i x - ru_i        y_i <= 0      (only ru_i finite)
//         A_i x - rl_i        y_i free      (rl_i = ru_i)
//         A_i x - s_i         y_i free      (ranged)
//   F_s = y_i                 s_i in [rl_i, ru_i]
//
// A row whose largest |a_ij| is 2^12 (4096) or more, or below 2^-12, is
// written equilibrated: its coefficients and sides times the power of two
// 2^e_i that brings that entry into [1, 2). This is the same QP, and exact
// in floating point: in the LCP its multiplier is the QP's divided by 2^e_i
// and its slack the QP's times 2^e_i; x is unchanged. Rows with
// coefficients near 1e9 and sides near 1e12 would otherwise put the
// rounding of F alone above any absolute residual one can ask of the LCP.
// Rows nearer 1 are left as they are: scaled too, some problems' crash
// steps and pivots change for the worse.
#pragma once

#include <string>
#include <vector>

#include "fixtures/Problems.hpp"

struct MarosQP {
  std::string name;
  int n = 0;  // variables
  int m = 0;  // rows of A
  ColumnMatrix Q, A;
  std::vector<double> c, rl, ru, lb, ub;  // infinite sides are +-Inf
  double constant = 0;                    // objective constant (0 where not known)
  double published = 0;                   // published optimal objective (NaN where not known)
};

// Reads dir/NAME.qp, and NAME's constant and published objective from
// optimal (the collection's optimal.txt; "" leaves them 0 and NaN). Throws
// std::runtime_error on a missing or malformed file.
MarosQP Maros_Read(const std::string& dir, const std::string& name,
                   const std::string& optimal = "");

// The names of the .qp files in dir, sorted.
std::vector<std::string> Maros_List(const std::string& dir);

// The optimality conditions as an LCP with bounds (infinite bounds +-kInf),
// rows equilibrated and variables ordered (x, y, s) as above. Name: the
// QP's.
LinearProblem Maros_KKT(const MarosQP& qp);

// The objective 1/2 x'Qx + c'x + constant at the first n entries of z.
double Maros_Objective(const MarosQP& qp, const std::vector<double>& z);

// True when objective agrees with the published optimum to a relative 1e-6
// (absolute 1e-6 where the optimum's magnitude is below 1). A problem
// without a published value never agrees.
bool Maros_ObjectiveAgrees(const MarosQP& qp, double objective);
