// SPDX-License-Identifier: MIT
// catalog.json must be a regular file of bounded size; anything else fails at once as a read error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <system_error>

#include "EarTrainingCore/Catalog.hpp"
#include "EarTrainingCore/InputBounds.hpp"

namespace {

using ear::Catalog;
using ear::CatalogDecodingError;
using ear::CatalogReadError;

class CatalogFileKind : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "harkwell-catalog-kind-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    std::filesystem::path catalogFile() const { return directory_ / "catalog.json"; }

    // A file of the given length that takes no disk space: all zero bytes, so if it were read
    // and decoded it would be a decoding error, not a read error.
    void makeSparseCatalog(std::uintmax_t bytes) const {
        std::ofstream(catalogFile(), std::ios::binary).close();
        std::filesystem::resize_file(catalogFile(), bytes);
    }

    // Loads on another thread so that a load that blocks fails the test instead of hanging it;
    // `unblock` then releases the stuck reader.
    std::exception_ptr loadWithin(std::chrono::seconds limit, const std::function<void()>& unblock) const {
        auto loading = std::async(std::launch::async, [directory = directory_]() -> std::exception_ptr {
            try {
                Catalog::load(directory);
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        });
        if (loading.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << "the load blocked";
            unblock();
        }
        return loading.get();
    }

    std::filesystem::path directory_;
};

bool isReadError(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const CatalogReadError&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST_F(CatalogFileKind, FifoWithoutWriterIsAReadErrorWithoutBlocking) {
    ASSERT_EQ(::mkfifo(catalogFile().c_str(), 0600), 0);
    const std::exception_ptr error = loadWithin(std::chrono::seconds(5), [this] {
        // A writer that comes and goes gives the blocked reader its end of file.
        const int writer = ::open(catalogFile().c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    });
    EXPECT_TRUE(isReadError(error));
}

TEST_F(CatalogFileKind, DeviceOrDirectoryIsAReadError) {
    // A character device reads as an empty file here; read, it would decode as malformed JSON.
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"device",
         [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/null", file); }},
        {"directory", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
    };
    for (const auto& kind : cases) {
        SCOPED_TRACE(kind.what);
        std::error_code ignored;
        std::filesystem::remove_all(catalogFile(), ignored);
        kind.make(catalogFile());
        EXPECT_TRUE(isReadError(loadWithin(std::chrono::seconds(5), [] {})));
    }
}

TEST_F(CatalogFileKind, FileOverTheBoundIsAReadErrorBeforeReading) {
    makeSparseCatalog(ear::InputBounds::maximumFileBytes + 1);
    EXPECT_THROW(Catalog::load(directory_), CatalogReadError);
}

TEST_F(CatalogFileKind, FileOfExactlyTheBoundIsReadAndDecoded) {
    makeSparseCatalog(ear::InputBounds::maximumFileBytes);
    EXPECT_THROW(Catalog::load(directory_), CatalogDecodingError);
}

}  // namespace
