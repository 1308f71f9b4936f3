// Replays every file of a seed folder (or the files named) through the fuzz target, so that the
// corpus runs in CI without libFuzzer. Fails when the folder is empty or missing, and when the
// target writes anything where it runs: the replay runs in an empty folder with standard output
// going to a file, and both must stay empty (a fuzz target logs nowhere).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i)
    {
        std::error_code ec;
        if (fs::is_directory(argv[i], ec))
        {
            for (auto& entry : fs::recursive_directory_iterator(argv[i], ec))
                if (entry.is_regular_file())
                    inputs.push_back(fs::absolute(entry.path()));
        }
        else if (fs::is_regular_file(argv[i], ec))
            inputs.push_back(fs::absolute(argv[i]));
    }
    if (inputs.empty())
    {
        fprintf(stderr, "no inputs\n");
        return 1;
    }
    std::sort(inputs.begin(), inputs.end());

    std::string folder = (fs::temp_directory_path() / "zr-replay-XXXXXX").string();
    std::string captured = (fs::temp_directory_path() / "zr-replay-out-XXXXXX").string();
    const int capture = mkstemp(captured.data());
    if (!mkdtemp(folder.data()) || capture < 0)
    {
        fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    const fs::path home = fs::current_path();
    fflush(stdout);
    const int savedOut = dup(STDOUT_FILENO);
    dup2(capture, STDOUT_FILENO);
    fs::current_path(folder);
    for (const auto& path : inputs)
    {
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    fs::current_path(home);

    int result = 0;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        fprintf(stderr, "the target wrote '%s' into its working folder\n",
                entry.path().filename().c_str());
        result = 1;
    }
    const auto written = fs::file_size(captured);
    if (written > 0)
    {
        std::ifstream in(captured);
        std::string head(512, '\0');
        in.read(head.data(), std::streamsize(head.size()));
        head.resize(size_t(in.gcount()));
        fprintf(stderr, "the target wrote %zu bytes to standard output, beginning:\n%s\n",
                size_t(written), head.c_str());
        result = 1;
    }
    close(capture);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::remove(captured, ec);
    printf("replayed %zu inputs\n", inputs.size());
    return result;
}
