// Payload codec and MD5 throughput against the libraries and tools they are measured by: our
// Encrypt/Decrypt (Base64-free: hex + AES-128-CBC + zero padding) against bare libcrypto EVP
// AES-128-CBC over the same bytes, and our streaming MD5 over a 100 MiB file against md5sum.
// After the runs a table of ratios (ours / reference, in bytes per second) is printed.

#include "protocol/EncryptUtil.h"
#include "protocol/md5.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; BM_Md5sum hands it to posix_spawnp so that the
// child runs in the bench's own environment.
extern char** environ;

namespace {

// The bench has its own key: it measures speed, not the deployment's secrets.
const std::string kKey = "bench-key-16byte";
// Key and IV must each be 16 bytes: EvpCbc::run passes bare pointers with no length, so a shorter
// string would be read past its end.
const std::string kIv = "bench-iv-16bytes";

// Payload-like text (the Base64 alphabet), never a zero byte, so Decrypt always runs to the end.
const std::string& textOf(size_t n) {
    // Map nodes stay put when other sizes are added, so references handed out earlier remain
    // valid. Each size is generated once, and every benchmark of that size works on the same
    // bytes.
    static std::map<size_t, std::string> cache;
    std::string& text = cache[n];
    // A new entry is an empty string, so its size differs from n and it gets filled; a later call
    // finds it full and skips the work.
    if (text.size() != n) {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        uint64_t x = 0x9E3779B97F4A7C15ull ^ n;
        text.resize(n);
        for (char& ch : text) {
            // A linear congruential step modulo 2^64, where the wraparound is intended. The low
            // bits of such a generator repeat quickly, so the index comes from bit 33 upwards; the
            // mask keeps it in 0 to 63, short of the alphabet's terminator.
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            ch = alphabet[(x >> 33) & 63];
        }
    }
    return text;
}

// The reference cipher: a single pass over whole blocks, with n a multiple of 16 and `out` holding
// at least n bytes.
struct EvpCbc {
    // One context per call, like our Encrypt/Decrypt.
    static bool run(bool encrypt, const unsigned char* in, unsigned char* out, size_t n) {
        std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(),
                                                                       EVP_CIPHER_CTX_free);
        int written = 0;
        // The chain stops at the first call that fails. With padding off, whole blocks come out at
        // once, so 1024 bytes in give 1024 out and no final call is needed; a length that is not a
        // multiple of 16 would leave `written` short and return false.
        return EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                                 reinterpret_cast<const unsigned char*>(kKey.data()),
                                 reinterpret_cast<const unsigned char*>(kIv.data()), encrypt ? 1 : 0) == 1 &&
               EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
               EVP_CipherUpdate(ctx.get(), out, &written, in, static_cast<int>(n)) == 1 &&
               static_cast<size_t>(written) == n;
    }
};

void BM_Encrypt(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The result string is built and freed inside the timed loop, so its allocation counts
        // towards our time.
        std::string hex = EncryptUtil::Encrypt(text, kKey, kIv);
        benchmark::DoNotOptimize(hex.data());
    }
    // The size counted is that of the plain text, not of the hex, so the rate compares directly
    // with the reference. This call also creates the bytes_per_second counter that RatioReporter
    // looks up.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EncryptReference(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    // Allocated once, outside the timing; without padding the cipher text is exactly as long as
    // the text.
    std::vector<unsigned char> out(text.size());
    for (auto _ : state) {
        if (!EvpCbc::run(true, reinterpret_cast<const unsigned char*>(text.data()), out.data(), text.size()))
            state.SkipWithError("EVP encrypt failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Decrypt(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    const std::string hex = EncryptUtil::Encrypt(text, kKey, kIv);
    // Checked once before the timing, so that a codec giving wrong text cannot report a rate: an
    // error set before the loop makes it run zero times.
    if (EncryptUtil::Decrypt(hex, kKey, kIv) != text)
        state.SkipWithError("round trip failed");
    for (auto _ : state) {
        std::string plain = EncryptUtil::Decrypt(hex, kKey, kIv);
        benchmark::DoNotOptimize(plain.data());
    }
    // Counts the plain bytes recovered, although the hex read is at least twice as long;
    // BM_DecryptReference counts the same way.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_DecryptReference(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> cipher(text.size()), out(text.size());
    EvpCbc::run(true, reinterpret_cast<const unsigned char*>(text.data()), cipher.data(), text.size());
    for (auto _ : state) {
        if (!EvpCbc::run(false, cipher.data(), out.data(), cipher.size()))
            state.SkipWithError("EVP decrypt failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Context only, not the goal: the whole job (cipher plus hex text) done with libcrypto's own hex
// helpers, since bare EVP does not read or write the hex text the payloads travel as.
void BM_EncryptWithLibcryptoHex(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> cipher(text.size());
    // Two digits a byte plus the terminator: 1024 bytes need 2049 characters. The '\0' separator
    // passed below means nothing is put between the bytes.
    std::vector<char> hex(2 * text.size() + 1);
    for (auto _ : state) {
        size_t length = 0;
        if (!EvpCbc::run(true, reinterpret_cast<const unsigned char*>(text.data()), cipher.data(),
                         text.size()) ||
            OPENSSL_buf2hexstr_ex(hex.data(), hex.size(), &length, cipher.data(), cipher.size(), '\0') != 1)
            state.SkipWithError("libcrypto failed");
        benchmark::DoNotOptimize(hex.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_DecryptWithLibcryptoHex(benchmark::State& state) {
    const std::string& text = textOf(static_cast<size_t>(state.range(0)));
    // Keeps the hex of the first text.size() cipher bytes, 2048 digits for 1024 bytes, so that the
    // decoded data fits `cipher`. Any further block can be dropped because a CBC block is
    // decrypted from itself and the one before it.
    const std::string hex = EncryptUtil::Encrypt(text, kKey, kIv).substr(0, 2 * text.size());
    std::vector<unsigned char> cipher(text.size()), out(text.size());
    for (auto _ : state) {
        size_t length = 0;
        if (OPENSSL_hexstr2buf_ex(cipher.data(), cipher.size(), &length, hex.c_str(), '\0') != 1 ||
            !EvpCbc::run(false, cipher.data(), out.data(), length))
            state.SkipWithError("libcrypto failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The argument becomes part of the run's name, as in BM_Encrypt/1024. RatioReporter::Finalize
// spells the same sizes as text, so a size changed here must be changed there too.
BENCHMARK(BM_Encrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_EncryptReference)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_Decrypt)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_DecryptReference)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_EncryptWithLibcryptoHex)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_DecryptWithLibcryptoHex)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20);

// --- MD5 of a 100 MiB file ---

constexpr size_t kFileBytes = size_t(100) << 20;

// A temporary file that lives as long as the object. `ok` turns true only after the last byte is
// written, so an early return from the constructor leaves it false and the benchmarks skip.
struct BigFile {
    std::filesystem::path dir;
    std::string path;
    bool ok = false;

    BigFile() {
        std::string templ = (std::filesystem::temp_directory_path() / "slotgame-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the string must be writable and holds the real
        // name only afterwards. On failure `dir` stays empty, which tells the destructor to remove
        // nothing.
        if (!::mkdtemp(templ.data()))
            return;
        dir = templ;
        path = (dir / "archive.bin").string();
        std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
        if (!f)
            return;
        // One MiB of 64-bit words, 131072 of them, written 100 times to reach kFileBytes.
        std::vector<uint64_t> chunk((1 << 20) / sizeof(uint64_t));
        // The xorshift state must not be zero, or every word would be zero. The fixed seed gives
        // the same file on each run.
        uint64_t x = 88172645463325252ull;
        for (size_t done = 0; done < kFileBytes; done += chunk.size() * sizeof(uint64_t)) {
            for (uint64_t& w : chunk) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                w = x;
            }
            if (std::fwrite(chunk.data(), sizeof(uint64_t), chunk.size(), f.get()) != chunk.size())
                return;
        }
        // Flushing here brings out a write error still hidden in the buffer; the file is then
        // closed as the constructor returns, before anyone reads it.
        ok = std::fflush(f.get()) == 0;
    }
    ~BigFile() {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

// Created by the first MD5 benchmark that asks and removed at program exit, so a run filtered to
// the cipher benchmarks never writes the 100 MiB.
BigFile& bigFile() {
    static BigFile file;
    return file;
}

std::string ourMd5(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return {};
    md5_state_t st;
    md5_init(&st);
    // Kept between calls so that the timed loop does not allocate it again; calls must therefore
    // not overlap on two threads.
    static std::vector<md5_byte_t> chunk(1 << 20);
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), f.get())) > 0)
        md5_append(&st, chunk.data(), n);
    md5_byte_t digest[16];
    md5_finish(&st, digest);
    char hex[33];
    // Each call writes two digits and a terminator, which the next call overwrites; the last one
    // fills 30 to 32, the end of the 33 characters.
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

std::string md5sumOf(const std::string& path) {
    std::string command = "md5sum '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(command.c_str(), "r"), &::pclose);
    char line[128] = {};
    if (!p || !std::fgets(line, sizeof line, p.get()))
        return {};
    // md5sum prints the 32 digits first and the file name after them, so a long path cut off by
    // the buffer does no harm.
    return std::string(line, 32);
}

void BM_Md5File(benchmark::State& state) {
    BigFile& file = bigFile();
    if (!file.ok) {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    // The digest is compared with the tool's before the timing, so a rate is reported only for a
    // matching result.
    if (ourMd5(file.path) != md5sumOf(file.path)) {
        state.SkipWithError("digest differs from md5sum");
        return;
    }
    for (auto _ : state) {
        std::string hex = ourMd5(file.path);
        benchmark::DoNotOptimize(hex.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

void BM_Md5sum(benchmark::State& state) {
    BigFile& file = bigFile();
    if (!file.ok) {
        state.SkipWithError("cannot write the temporary file");
        return;
    }
    // The whole process, as a person or a script would run it; its output goes nowhere.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "md5sum";
    // posix_spawnp wants writable strings and a closing null pointer. The vector only points into
    // `program` and `file.path`, which must outlive the loop.
    std::vector<char*> argv = {program.data(), file.path.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        // Waiting for the child is part of the iteration, so the time runs from the spawn to the
        // exit.
        if (posix_spawnp(&pid, "md5sum", &actions, nullptr, argv.data(), environ) != 0 ||
            ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("md5sum failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}

// Wall time is needed because md5sum's work is done in a child, outside this process's own CPU
// time. UseRealTime and MinTime also add "/min_time:2.000/real_time" to the names, which Finalize
// repeats literally.
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Md5sum)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Console output as usual, then ours / reference for every pair that ran.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the pair; otherwise the single run.
        for (const Run& run : runs) {
            auto it = run.counters.find("bytes_per_second");
            if (run.error_occurred || it == run.counters.end())
                continue;
            // run_name carries no aggregate suffix, so the median lands on the key of the single
            // repetitions and, being reported after them, replaces their value.
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                m_rates[run.run_name.str()] = it->second.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        struct Pair {
            const char* ours;
            const char* reference;
        };
        const Pair pairs[] = {
            {"BM_Encrypt/", "BM_EncryptReference/"},
            {"BM_Decrypt/", "BM_DecryptReference/"},
        };
        std::printf("\n%-36s %12s %12s %8s\n", "ours / reference (bare EVP)", "ours MB/s", "ref MB/s",
                    "ratio");
        for (const Pair& p : pairs)
            for (const char* size : {"1024", "65536", "1048576"})
                print(std::string(p.ours) + size, std::string(p.reference) + size);
        print("BM_Md5File/min_time:2.000/real_time", "BM_Md5sum/min_time:2.000/real_time");

        const Pair context[] = {
            {"BM_Encrypt/", "BM_EncryptWithLibcryptoHex/"},
            {"BM_Decrypt/", "BM_DecryptWithLibcryptoHex/"},
        };
        std::printf("\n%-36s %12s %12s %8s\n", "ours / EVP + libcrypto hex", "ours MB/s", "ref MB/s",
                    "ratio");
        for (const Pair& p : context)
            for (const char* size : {"1024", "65536", "1048576"})
                print(std::string(p.ours) + size, std::string(p.reference) + size);
    }

private:
    // A pair with a missing half, filtered out or failed, prints no row. A ratio above 1 means
    // ours is faster: 500 MB/s against 1000 gives 0.500.
    void print(const std::string& ours, const std::string& reference) const {
        auto a = m_rates.find(ours), b = m_rates.find(reference);
        if (a == m_rates.end() || b == m_rates.end() || b->second <= 0)
            return;
        std::printf("%-36s %12.1f %12.1f %8.3f\n", ours.substr(3).c_str(), a->second / 1e6, b->second / 1e6,
                    a->second / b->second);
    }

    // Bytes per second by run name, filled by ReportRuns and read only in Finalize, once all runs
    // are over.
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<RatioReporter>(argc, argv);
}
