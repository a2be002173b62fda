// ctest runs the cases of one test program side by side, each as a process
// of its own: a case that writes the registry takes a file of its own, named
// after the case, so that no case reads or deletes another's keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {

class CaseRegistry {
public:
    CaseRegistry()
    {
        const char* base = std::getenv("LUMBRA_REGISTRY");
        file_ = std::string(base ? base : "registry.ini") + "." +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        setenv("LUMBRA_REGISTRY", file_.c_str(), 1);
        std::remove(file_.c_str());
        previous_ = base ? base : "";
    }
    ~CaseRegistry()
    {
        std::remove(file_.c_str());
        std::remove((file_ + ".lock").c_str());
        if (!previous_.empty())
            setenv("LUMBRA_REGISTRY", previous_.c_str(), 1);
    }
    CaseRegistry(const CaseRegistry&) = delete;
    CaseRegistry& operator=(const CaseRegistry&) = delete;

    const std::string& file() const { return file_; }

private:
    std::string file_;
    std::string previous_;
};

}  // namespace test_support
