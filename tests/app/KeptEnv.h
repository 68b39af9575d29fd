#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace apptest {

// Puts an environment variable back as the test found it, however the test ends.
class KeptEnv {
public:
    explicit KeptEnv(const char* name) : mName(name) {
        if (const char* value = std::getenv(name)) {
            mValue = value;
        }
    }
    ~KeptEnv() { mValue ? setenv(mName, mValue->c_str(), 1) : unsetenv(mName); }
    KeptEnv(const KeptEnv&) = delete;
    KeptEnv& operator=(const KeptEnv&) = delete;

private:
    const char* mName;
    std::optional<std::string> mValue;
};

}  // namespace apptest
