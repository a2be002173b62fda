// Fixture files of the running test. ctest runs the tests of one program as
// separate processes, several at once; a folder per test keeps one test from
// rewriting a fixture another is reading.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline std::string test_file_path(const std::string& name)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
    const std::filesystem::path dir = std::filesystem::path(LUMBRA_TEST_STATE_DIR) / "images" / test;
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}
