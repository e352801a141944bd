// The worked fit's data as the fit sees them: each covariate's term, the
// terms' names and the observation weights, read from a file, simulated,
// and written and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fit_data.h"
#include "fit_number.h"

namespace {

// A file in the temporary directory, its name the process's own, removed
// at the end of the scope.
struct File {
  File(const std::string& name, const std::string& text)
      : path(testing::TempDir() + "fit_data_test_" + std::to_string(getpid()) + "_" + name + ".csv") {
    std::ofstream(path, std::ios::binary) << text;
  }
  ~File() { std::remove(path.c_str()); }
  const std::string path;
};

// A label column's dummies share one term; a numeric or logical column is
// a term of one column.  The row names and the weights are no term.
TEST(FitData, TermsOfAFile) {
  const File file("terms",
                  "\"\",\"y\",\"x\",\"w\",\"g\",\"smoker\"\n"
                  "\"7\",0,1.5,2,\"a\",TRUE\n"
                  "\"3\",1,2.5,0.5,\"b\",F\n"
                  "\"9\",1,0.5,0,\"c\",T\n"
                  "\"12\",2,3.5,1e0,\"b\",FALSE\n");
  fit::Data d;
  std::string error;
  ASSERT_TRUE(fit::read_csv(file.path, "y", "w", {}, 0, d, error)) << error;
  EXPECT_EQ(d.n, 4);
  EXPECT_EQ(d.p, 4);
  EXPECT_EQ(d.names, (std::vector<std::string>{"x", "gb", "gc", "smokerTRUE"}));
  EXPECT_EQ(d.term, (std::vector<int>{0, 1, 1, 2}));
  EXPECT_EQ(d.terms, (std::vector<std::string>{"x", "g", "smoker"}));
  EXPECT_EQ(d.weights, (std::vector<double>{2, 0.5, 0, 1}));
  EXPECT_EQ(d.x, (std::vector<double>{1.5, 2.5, 0.5, 3.5, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0}));
}

// Without a weights column the weights are empty: every observation weighs 1.
TEST(FitData, NoWeightsColumn) {
  const File file("unweighted", "y,w,x\n0,1,1.5\n1,2,2.5\n0,3,0.5\n");
  fit::Data d;
  std::string error;
  ASSERT_TRUE(fit::read_csv(file.path, "y", "", {}, 0, d, error)) << error;
  EXPECT_TRUE(d.weights.empty());
  EXPECT_EQ(d.terms, (std::vector<std::string>{"w", "x"}));
  EXPECT_EQ(d.term, (std::vector<int>{0, 1}));
}

TEST(FitData, SimulatedTermsAreTheCovariates) {
  const fit::Data d = fit::simulate(50, 4, 3, 2, 1);
  EXPECT_TRUE(d.weights.empty());
  EXPECT_EQ(d.term, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(d.terms, d.names);
}

// write_csv's file reads back to the same data, its weights under
// "weights_" when a covariate is named "weights".
TEST(FitData, WrittenWithWeightsAndReadBack) {
  const File file("weighted",
                  "y,weights,g,w\n"
                  "lo,1.5,a,1\n"
                  "hi,2.5,\"b, \"\"x\"\"\",0.25\n"
                  "lo,0.1,a,0\n"
                  "hi,3.5,\"b, \"\"x\"\"\",3\n");
  fit::Data d, back;
  std::string error;
  ASSERT_TRUE(fit::read_csv(file.path, "y", "w", {"lo", "hi"}, 0, d, error)) << error;
  const File written("written", "");
  std::FILE* out = std::fopen(written.path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  fit::write_csv(d, out);
  ASSERT_EQ(std::fclose(out), 0);
  ASSERT_TRUE(fit::read_csv(written.path, "y", "weights_", {"lo", "hi"}, 0, back, error)) << error;
  EXPECT_EQ(back.names, (std::vector<std::string>{"weights", "gb, \"x\""}));
  EXPECT_EQ(back.x, d.x);
  EXPECT_EQ(back.y, d.y);
  EXPECT_EQ(back.weights, d.weights);
  EXPECT_EQ(back.weights, (std::vector<double>{1, 0.25, 0, 3}));
}

// The file is read in chunks: fields across a chunk's end, a quoted field
// longer than a chunk (its quotes doubled, a line break inside) and the
// lines counted across them read as a small file does.
TEST(FitData, FieldsAcrossChunks) {
  std::string text = "y,x,g\n";
  std::vector<double> x;
  for (int i = 0; text.size() < (std::size_t{9} << 20); ++i) {
    const std::string v = std::to_string(i) + ".25";
    text += std::to_string(i % 2) + "," + v + "," + (i % 3 ? "a" : "\"b \"\"q\"\"\"") + "\n";
    x.push_back(i + 0.25);
  }
  const std::string big(std::size_t{5} << 20, 'z');
  text += "1,7.5,\"" + big + "\"\"\n" + big + "\"\n";
  x.push_back(7.5);
  const std::size_t n = x.size();
  text += "0,1,a\n1,x,a\n";  // a fault after them names its line
  const File file("chunks", text);
  fit::Data d;
  std::string error;
  EXPECT_FALSE(fit::read_csv(file.path, "y", "", {}, 0, d, error));
  EXPECT_NE(error.find(".csv:" + std::to_string(n + 4) + ": column 'x': 'x' is not a number"), std::string::npos)
      << error;
  text.resize(text.size() - 6);
  const File good("chunks_good", text);
  ASSERT_TRUE(fit::read_csv(good.path, "y", "", {}, 0, d, error)) << error;
  ASSERT_EQ(d.n, static_cast<int>(n) + 1);
  ASSERT_EQ(d.names.size(), 3u);
  EXPECT_EQ(d.names[0], "x");
  EXPECT_EQ(d.names[1], "gb \"q\"");
  EXPECT_EQ(d.names[2], "g" + big + "\"\n" + big);
  EXPECT_EQ(std::vector<double>(d.x.begin(), d.x.begin() + n), x);
  EXPECT_EQ(d.x[n], 1);  // "0,1,a": the last row
  EXPECT_EQ(d.x[2 * (n + 1) + n - 1], 1);  // the long label's row
}

// The reader's number parser against strtod (this program runs in the C
// locale), bit for bit: a field it takes is the double strtod gives, and
// one strtod takes to infinity it refuses.
std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

void expect_as_strtod(const std::string& s, char decimal = '.') {
  std::string dotted = s;
  for (char& c : dotted)
    if (c == decimal) c = '.';
  const double want = std::strtod(dotted.c_str(), nullptr);
  double got = 0;
  const bool ok = fit::parse_number(s.data(), s.size(), decimal, got);
  // As the reader meets it: in its buffer, the next field after it.
  const std::string line = s + (decimal == ',' ? ";" : ",") + "12345678,9";
  double inLine = 0;
  const std::size_t used = fit::number_prefix(line.data(), line.size(), decimal, inLine);
  if (std::isfinite(want)) {
    ASSERT_TRUE(ok) << s;
    EXPECT_EQ(bits(got), bits(want)) << s << ": " << got << " against strtod's " << want;
    EXPECT_EQ(used, s.size()) << s;
    EXPECT_EQ(bits(inLine), bits(want)) << s << " in a line";
  } else {
    EXPECT_FALSE(ok) << s << " is not finite";
    EXPECT_EQ(used, 0u) << s;
  }
}

TEST(FitNumber, TrickyInputsAsStrtod) {
  for (const char* s :
       {"0", "-0", "+0", "0.0", "-0.0", "00000", "1", "-1", "+.5", "3.", ".5", "-.5e-3", "1e0", "1E+0", "1e-0",
        "0.1", "0.2", "0.3", "1.5e308", "123456789", "1234567890123456789", "12345678901234567890",
        "9007199254740992", "9007199254740993", "9007199254740994", "9007199254740995", "18014398509481985",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "1.00000000000000011102230246251565404236316680908203126", "0.1000000000000000055511151231257827",
        "0.10000000000000000555", "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308",
        "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-323", "5e-324",
        "1e-400", "-1e-400", "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
        "1e308", "1e309", "1e999", "-1e999", "0e999999", "0.0000e99999", "1e22", "1e23", "1e-22", "1e-23",
        "9007199254740992e22", "9007199254740993e-22", "4503599627370497e22", "123456789012345678e-5",
        "0.000000000000000000000000000001e30", "1000000000000000000000000", "3.14159265358979323846264338327950288",
        "-0.626453810742332", "0.29055976712066", "-1.53814679887861", "1e00000000000000000000000000001",
        "1e-00000000000000000000000000001", "7.2057594037927933e16", "8.98846567431158e307",
        "000000000000000000000000000000000000000000001.5", "1.000000000000000000000000000000000000000000001",
        "2.225073858507201136057409796709131975934819546351645648e-308", "1.5e-5", "6.02214076e23"})
    expect_as_strtod(s);
}

TEST(FitNumber, RandomDoublesAsStrtod) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::uint64_t> any;
  std::normal_distribution<double> normal;
  char buf[64];
  for (int t = 0; t < 20000; ++t) {
    double v;
    const std::uint64_t b = any(rng);
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    for (const char* format : {"%.17g", "%.16g", "%.15g", "%.6e"}) {
      std::snprintf(buf, sizeof buf, format, v);
      expect_as_strtod(buf);
    }
    std::snprintf(buf, sizeof buf, "%.15g", normal(rng));  // as R writes
    expect_as_strtod(buf);
  }
  // Digit strings of every length, with exponents about the fast path's edges.
  std::uniform_int_distribution<int> digit(0, 9), length(1, 24), exponent(-30, 30);
  for (int t = 0; t < 20000; ++t) {
    std::string s;
    const int len = length(rng), point = std::uniform_int_distribution<int>(0, len)(rng);
    for (int k = 0; k < len; ++k) {
      if (k == point) s += '.';
      s += static_cast<char>('0' + digit(rng));
    }
    s += "e" + std::to_string(exponent(rng));
    expect_as_strtod(s);
  }
}

TEST(FitNumber, DecimalComma) {
  double v = 0;
  ASSERT_TRUE(fit::parse_number("1,5", 3, ',', v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(fit::parse_number("1.5", 3, ',', v));
  EXPECT_FALSE(fit::parse_number("1,5", 3, '.', v));
  for (const char* s : {"0,1000000000000000055511151231257827", "-2,4703282292062328e-324", "12345678901234567890,5",
                        "1,7976931348623159e308", ",5", "3,"})
    expect_as_strtod(s, ',');
}

TEST(FitNumber, RefusesWhatIsNoDecimalNumber) {
  double v = 0;
  for (const char* s : {"", "-", "+", ".", "-.", "2e", "2e+", "e5", ".e1", "0x10", "0X1p3", "inf", "-inf", "nan",
                        "NaN", "infinity", " 1", "1 ", "1.2.3", "1e5.0", "--1", "1-", "1e999", "-1e999", "1d5",
                        "1,5", "١"})
    EXPECT_FALSE(fit::parse_number(s, std::strlen(s), '.', v)) << s;
  ASSERT_TRUE(fit::parse_number("-0", 2, '.', v));
  EXPECT_TRUE(std::signbit(v));
  ASSERT_TRUE(fit::parse_number("+.5", 3, '.', v));
  EXPECT_EQ(v, 0.5);
  ASSERT_TRUE(fit::parse_number("3.", 2, '.', v));
  EXPECT_EQ(v, 3);
}

}  // namespace
