// Zips one generated folder (about 200 MB of mixed files) with the zipper and with
// `zip -r -q -6`, and prints both times and their ratio (the goal is at most 1.0).
// Usage: bench_zip [megabytes] [threads]   (defaults 200 and 0 = one per processor)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/zip/Zipper.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Vocabulary that TextLike combines into tag-like fragments.
const std::vector<std::string> kWords = {
    "element",    "package",       "class",  "attribute",   "operation",
    "diagram",    "connector",     "Orders", "Sales",       "Invoice",
    "Customer",   "xmi:id",        "EAID_",  "ownedMember", "name",
    "type",       "visibility",    "public", "private",     "<UML:ModelElement.taggedValue>",
    "stereotype", "documentation", "true",   "false",       "0..*",
    "1"};

// XMI- and HTML-like text: words, identifiers and numbers, compressible as real models are.
std::string TextLike(std::mt19937& random, std::size_t size) {
    std::string text;
    // The margin allows for the last fragment overshooting size before resize trims it.
    text.reserve(size + 64);
    std::uniform_int_distribution<std::size_t> word(0, kWords.size() - 1);
    std::uniform_int_distribution<int> number(0, 999999);
    while (text.size() < size) {
        text += "<" + kWords[word(random)] + " " + kWords[word(random)] + "=\"" +
                kWords[word(random)] + std::to_string(number(random)) + "\">";
        if (number(random) % 4 == 0) text += "\n";
    }
    // Trims the final partial fragment so the text is exactly size bytes.
    text.resize(size);
    return text;
}

std::string RandomData(std::mt19937& random, std::size_t size) {
    std::string bytes(size, '\0');
    // Four bytes are taken from each 32-bit draw. A tail shorter than four stays zero; for size
    // 10, eight bytes are random and two are zero.
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        const auto value = random();
        bytes[i] = static_cast<char>(value);
        bytes[i + 1] = static_cast<char>(value >> 8);
        bytes[i + 2] = static_cast<char>(value >> 16);
        bytes[i + 3] = static_cast<char>(value >> 24);
    }
    return bytes;
}

void Write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Many small files, some medium and a few large ones; about a fifth is random data.
std::size_t MakeFolder(const fs::path& root, std::size_t megabytes) {
    // A fixed seed gives the same folder on every run for a given size.
    std::mt19937 random(20261215);
    const std::size_t total = megabytes * 1024 * 1024;
    std::size_t written = 0;
    const auto add = [&](const fs::path& path, std::string content) {
        written += content.size();
        Write(root / path, content);
    };
    const std::size_t largeEach = total / 10;  // 4 large files: 40 %
    add("model/export.xmi", TextLike(random, largeEach));
    add("model/images/archive.bin", RandomData(random, largeEach));
    add("docs/big-report.html", TextLike(random, largeEach));
    add("docs/media/video.bin", RandomData(random, largeEach / 2));
    // Small files are 512 B to 48 KiB, and medium ones 256 KiB to 3 MiB.
    std::uniform_int_distribution<std::size_t> smallSize(512, 48 * 1024);
    std::uniform_int_distribution<std::size_t> mediumSize(256 * 1024, 3 * 1024 * 1024);
    // Stops once written reaches total. The last file can overshoot it, so the returned size may
    // be slightly above the request.
    for (int i = 0; written < total; ++i) {
        // Because 37 and 5 share no factor, the files spread over all 185 pkg/sub combinations.
        const fs::path dir = fs::path("modeldoc") / ("pkg" + std::to_string(i % 37)) /
                             ("sub" + std::to_string(i % 5));
        // Every 50th file (starting at i = 0) is medium text; other multiples of 10 are small
        // random "images"; the rest are small text pages.
        if (i % 50 == 0)
            add(dir / ("medium" + std::to_string(i) + ".xml"),
                TextLike(random, mediumSize(random)));
        else if (i % 10 == 0)
            add(dir / ("image" + std::to_string(i) + ".png"),
                RandomData(random, smallSize(random)));
        else
            add(dir / ("page" + std::to_string(i) + ".html"), TextLike(random, smallSize(random)));
    }
    return written;
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument parses as 0.
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const unsigned threads =
        argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 0;

    // mkdtemp writes into the string's buffer through data(), which is mutable since C++17.
    std::string pattern = (fs::temp_directory_path() / "zelvanto-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path work = pattern;
    const fs::path source = work / "source";
    const std::size_t bytes = MakeFolder(source, megabytes);
    std::size_t fileCount = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source))
        fileCount += entry.is_regular_file();
    std::printf("folder: %zu files, %.1f MB\n", fileCount, bytes / 1048576.0);

    // Both read the same files; one untimed pass warms the page cache for both.
    std::system(("cat $(find '" + source.string() + "' -type f) > /dev/null").c_str());

    // Both archives go in work, outside source, so neither archiver packs its own output.
    const fs::path ours = work / "ours.zip";
    const auto startOurs = Clock::now();
    {
        // The zipper lives inside the timed block, so whatever its destructor does is timed too.
        zelvanto::platform::zip::TZipper zipper(ours);
        zipper.SetBaseDirectory(source);
        zipper.SetThreadCount(threads);
        zipper.AddFiles();
        zipper.Save();
    }
    const double oursSeconds = Seconds(Clock::now() - startOurs);

    const fs::path theirs = work / "zip.zip";
    // zip runs inside source on ".", so its entries are relative like those under the zipper's
    // base directory.
    const std::string command =
        "cd '" + source.string() + "' && zip -r -q -6 '" + theirs.string() + "' .";
    const auto startZip = Clock::now();
    // The time includes starting the shell.
    const int zipResult = std::system(command.c_str());
    const double zipSeconds = Seconds(Clock::now() - startZip);
    // Exit 2 marks a setup or tool failure, as with mkdtemp; exit 1 means the goal was missed.
    if (zipResult != 0) {
        std::fprintf(stderr, "zip failed\n");
        fs::remove_all(work);
        return 2;
    }

    // For example, 3.0 s against 4.0 s gives 0.75, which meets the goal and exits 0.
    const double ratio = oursSeconds / zipSeconds;
    std::printf("zipper:      %.2f s, %.1f MB\n", oursSeconds, fs::file_size(ours) / 1048576.0);
    std::printf("zip -r -6:   %.2f s, %.1f MB\n", zipSeconds, fs::file_size(theirs) / 1048576.0);
    std::printf("time ratio zipper / zip: %.3f (goal <= 1.0)\n", ratio);
    fs::remove_all(work);
    return ratio <= 1.0 ? 0 : 1;
}
