// The worked fit's data as the fit sees them: each covariate's term, the
// terms' names and the observation weights, read from a file, simulated,
// and written and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fit_data.h"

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

}  // namespace
