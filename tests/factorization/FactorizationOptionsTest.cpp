// Factorization option group: defaults, the back-end choice through
// factorization_method, and the index names.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/Options.hpp"
#include "factorization/FactorizationOptions.hpp"
#include "solver/SarnOptions.hpp"
#include "support/TestSupport.hpp"

namespace {

// Each test starts from a fresh options object reset by Options_Default, which also makes the
// sparse back-end current; TearDown releases it before the base fixture tears down, reversing
// SetUp.
class FactorizationOptionsTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    options_ = Sarn_CreateOptions();
    Options_Default(options_);
  }
  void TearDown() override {
    Options_Destroy(options_);
    LibraryTest::TearDown();
  }
  Options* options_ = nullptr;
};

// Rows run in order against one options object, so a refused row expects whatever the row before
// left: "de" follows "fac_met dense" and keeps dense, and "lu" and a bare keyword follow "densest"
// and keep dense too.
TEST_F(FactorizationOptionsTest, MethodLinesChooseTheBackEnd) {
  const struct {
    const char* line;
    int result;   // of Options_Set
    int backend;  // current afterwards
    int code;     // stored in factorization_method
  } cases[] = {
      {"factorization_method den", OPTIONS_APPLIED, FACTORIZATION_DENSE, FACTORIZATION_DENSE},
      {"factorization_method sparse", OPTIONS_APPLIED, FACTORIZATION_SPARSE, FACTORIZATION_SPARSE},
      {"fac_met dense", OPTIONS_APPLIED, FACTORIZATION_DENSE, FACTORIZATION_DENSE},
      // No match: nothing changes.
      {"factorization_method de", OPTIONS_LINE_FAILED, FACTORIZATION_DENSE, FACTORIZATION_DENSE},
      {"factorization_method spa", OPTIONS_APPLIED, FACTORIZATION_SPARSE, FACTORIZATION_SPARSE},
      {"factorization_method densest", OPTIONS_APPLIED, FACTORIZATION_DENSE, FACTORIZATION_DENSE},
      {"factorization_method lu", OPTIONS_LINE_FAILED, FACTORIZATION_DENSE, FACTORIZATION_DENSE},
      {"factorization_method", OPTIONS_LINE_FAILED, FACTORIZATION_DENSE, FACTORIZATION_DENSE},
  };
  // Before any line is applied, the defaults from SetUp leave the sparse back-end current.
  EXPECT_EQ(Factorization_SelectedBackend(), FACTORIZATION_SPARSE);
  for (const auto& c : cases) {
    // Streaming the line names the failing row in the message, since the loop has no trace scope.
    EXPECT_EQ(Options_Set(options_, c.line), c.result) << c.line;
    EXPECT_EQ(Factorization_SelectedBackend(), c.backend) << c.line;
    EXPECT_EQ(Factorization_OptionInt(FACTORIZATION_METHOD), c.code) << c.line;
  }
  // Resetting the options makes the sparse back-end current again.
  Options_Default(options_);
  EXPECT_EQ(Factorization_SelectedBackend(), FACTORIZATION_SPARSE);
  EXPECT_EQ(Factorization_OptionInt(FACTORIZATION_METHOD), FACTORIZATION_SPARSE);
}

// A host that sets the method by name gets the back-end it names, as an
// option line would: the back-end in use always agrees with the listing.
TEST_F(FactorizationOptionsTest, MethodSetByNameChoosesTheBackEnd) {
  // Dense comes twice so the back-end switches sparse to dense to sparse to dense, leaving dense
  // for the refused-code check below.
  for (int code : {FACTORIZATION_DENSE, FACTORIZATION_SPARSE, FACTORIZATION_DENSE}) {
    SCOPED_TRACE(Factorization_MethodKeywords[code]);
    ASSERT_EQ(Options_SetOther(options_, "factorization_method", code), OPTIONS_STORED);
    EXPECT_EQ(Factorization_SelectedBackend(), code);
  }
  // A refused code changes neither the option nor the back-end.
  EXPECT_EQ(Options_SetOther(options_, "factorization_method", FACTORIZATION_METHOD_COUNT),
            OPTIONS_WRONG_TYPE);
  // The option keeps the last stored code, DENSE, because FACTORIZATION_METHOD_COUNT lies past the
  // valid codes and is refused as OPTIONS_WRONG_TYPE.
  EXPECT_EQ(Factorization_OptionInt(FACTORIZATION_METHOD), FACTORIZATION_DENSE);
  EXPECT_EQ(Factorization_SelectedBackend(), FACTORIZATION_DENSE);
  Options_Default(options_);
  EXPECT_EQ(Factorization_SelectedBackend(), FACTORIZATION_SPARSE);
}

TEST_F(FactorizationOptionsTest, ParserAndPrinter) {
  // 7 is a sentinel showing that a failed parse leaves the output untouched.
  int code = 7;
  EXPECT_EQ(Factorization_ParseMethod("xyz", &code), 0);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(Factorization_SelectedBackend(), FACTORIZATION_SPARSE);
  // A successful parse writes the code and switches the back-end, but the option itself still
  // holds sparse, which the printer shows below.
  EXPECT_EQ(Factorization_ParseMethod("den", &code), 1);
  EXPECT_EQ(code, FACTORIZATION_DENSE);
  EXPECT_EQ(Factorization_SelectedBackend(), FACTORIZATION_DENSE);
  Factorization_PrintMethod(OUTPUT_LISTING, FACTORIZATION_METHOD);
  EXPECT_EQ(output()->listing(), "factorization_method sparse\n");  // the option, not the parse
}

TEST_F(FactorizationOptionsTest, DefaultsFromPowersOfEpsilon) {
  // Double machine epsilon, 2^-52.
  const double eps = 2.220446049250313e-16;
  // Exact equality: the default must equal std::pow(eps, 0.9) bit for bit, not just a rounded
  // literal.
  EXPECT_EQ(Factorization_OptionDouble(FACTORIZATION_SMALL_TOLERANCE), std::pow(eps, 0.9));
  EXPECT_DOUBLE_EQ(Factorization_OptionDouble(FACTORIZATION_SMALL_TOLERANCE),
                   8.161992717227193e-15);
  EXPECT_DOUBLE_EQ(Factorization_OptionDouble(FACTORIZATION_PIVOT_TOLERANCE),
                   3.666852862501036e-11);
  // The zero tolerance defaults to exactly the pivot tolerance.
  EXPECT_EQ(Factorization_OptionDouble(FACTORIZATION_ZERO_TOLERANCE),
            Factorization_OptionDouble(FACTORIZATION_PIVOT_TOLERANCE));
}

TEST_F(FactorizationOptionsTest, ListingShowsTheGroupOnlyWithHiddenOptions) {
  Options_Display(options_);
  // By default the factorization group is hidden from the listing.
  EXPECT_EQ(output()->status().find("factorization"), std::string::npos);
  ASSERT_EQ(Options_Set(options_, "output_hidden_options yes"), OPTIONS_APPLIED);
  // Clearing drops the first listing, so the search below sees only the one made with hidden
  // options shown.
  output()->Clear();
  Options_Display(options_);
  EXPECT_NE(output()->status().find("\nfactorization_method sparse\n"), std::string::npos);
}

TEST_F(FactorizationOptionsTest, RaisedStorageFactorStaysUntilTheDefaults) {
  // Raising LUROOM from 0.75 to 0.85 in the table directly; setting an unrelated option of the
  // group must not undo it.
  Factorization_OptionTable[FACTORIZATION_LUROOM].double_value += 0.1;  // as a retry does
  ASSERT_EQ(Options_Set(options_, "factorization_tolerance 0.5"), OPTIONS_APPLIED);
  EXPECT_DOUBLE_EQ(Factorization_OptionDouble(FACTORIZATION_LUROOM), 0.85);
  // Only the defaults bring LUROOM back to 0.75 and the tolerance from 0.5 to 0.1.
  Options_Default(options_);
  EXPECT_EQ(Factorization_OptionDouble(FACTORIZATION_LUROOM), 0.75);
  EXPECT_EQ(Factorization_OptionDouble(FACTORIZATION_TOLERANCE), 0.1);
}

TEST(FactorizationOptionIndexTest, MethodHasTheGroupsEnumerationType) {
  // The method entry is typed with the group's own enumeration type rather than a plain integer.
  EXPECT_EQ(Factorization_OptionTable[FACTORIZATION_METHOD].type, FACTORIZATION_TYPE_METHOD);
}

}  // namespace
