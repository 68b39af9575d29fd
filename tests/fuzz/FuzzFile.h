#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/Process.h"

// One scratch folder per process in the temporary folder, removed when the process ends.
inline const std::string& FuzzFolder() {
    struct Folder {
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path = (std::filesystem::temp_directory_path() /
                            ("vesk_fuzz_" + std::to_string(platform::ProcessId())))
                               .string();
    };
    static const Folder folder;
    return folder.path;
}

// Readers that only take a path get the fuzz input through one scratch file per name.
inline std::string WriteFuzzFile(const char* name, const uint8_t* data, size_t size) {
    const std::string path = FuzzFolder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file != nullptr) {
        if (size > 0) {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }
    return path;
}
