// A fresh hall on a fresh database of each store kind, for the tests that
// speak to it over HTTP.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hallproc.h"
#include "stores.h"

namespace hall::test {

class HallOnEachStore : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        url_ = storekinds()[GetParam()].fresh(dir_.path());
        if (url_.empty()) GTEST_SKIP() << storekinds()[GetParam()].name << " cannot run here";
        hall_ =
            std::make_unique<HallProcess>(std::vector<std::string>{"--db", url_, "--rate", "0"});
    }
    TempDir dir_;
    std::string url_;
    std::unique_ptr<HallProcess> hall_;
};

}  // namespace hall::test
