// Reading a login reply into records against parsing the same text into a plain RapidJSON document
// with the same settings (memory-pool allocator, 1024-byte initial stack). The reply
// has 50 machines, each with full pay tables and a full bonus layout. After the runs the ratio
// ours / plain parse (time per reply) is printed; the goal is at most 1.5.

#include "core/StaticVars.h"
#include "protocol/HttpUtil.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The pay table list, the free_spin list and the check on the parsed themes all follow this count.
// The theme_count text in the lobby data is a literal of its own and does not.
constexpr int kMachines = 50;

std::string point(int x, int y) {
    return "{\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}";
}

// A JSON list of lists whose numbers depend only on the arguments, so the text is the same in
// every run. intLists(2, 3, 4) gives [[4, 17, 30], [11, 24, 37]]: 7 more for each row, 13 more for
// each column, wrapped below 1000.
std::string intLists(int rows, int cols, int seed) {
    std::string s = "[";
    for (int r = 0; r < rows; ++r) {
        s += r ? ", [" : "[";
        for (int c = 0; c < cols; ++c)
            s += (c ? ", " : "") + std::to_string((seed + r * 7 + c * 13) % 1000);
        s += "]";
    }
    return s + "]";
}

// One machine's record, varied by n so the machines differ: n = 7 gives version 4, type 3, fixed
// cost 70 and bonus type 2. Many numbers are written as quoted strings while others are bare, so
// reading the records takes string conversions that the plain parse does not do.
std::string machine(int n) {
    std::string s = "{";
    s += "\"theme_version\": \"" + std::to_string(n % 4 + 1) + "\", ";
    s += "\"theme_checksum\": \"92eb5ffee6ae2fec3ad71c777531578f\", ";
    s += "\"theme_type\": \"" + std::to_string(n % 5 + 1) + "\", ";
    s += "\"fixed_cost\": \"" + std::to_string(n * 10) + "\", ";
    s += "\"theme_url\": \"http://127.0.0.1:18080/data/theme" + std::to_string(n) + ".zip\", ";
    s += "\"jackpot_last_prize\": \"1,250,000\", \"jackpot_last_win_day\": \"2 days ago\", ";
    s += "\"bonus_game_type\": \"" + std::to_string(n % 3 + 1) + "\", ";
    s += "\"theme_limit_line\": \"30\", \"theme_bet_min\": \"" + std::to_string(n + 1) + "\", ";
    s += "\"theme_open_level\": \"" + std::to_string(n) + "\", \"jackpot_coin\": \"123456789012\", ";
    // With n up to 49 the largest entry is 168 here and 283 in the pay table, so the wrap at 1000
    // is never reached and the numbers have one to three digits.
    s += "\"bonus_game_score\": " + intLists(5, 8, n) + ", ";
    s += "\"theme_payout\": " + intLists(13, 5, n * 3) + ", ";
    s += "\"bonus_game_position\": {";
    s += "\"start_button\": " + point(480, 120) + ", \"total_win_bg\": " + point(480, 580) + ", ";
    s += "\"total_win_num\": " + point(480, 578) + ", \"fail_bg\": " + point(480, 320) + ", ";
    s += "\"fail_icon\": [";
    for (int i = 0; i < 5; ++i)
        s += (i ? ", " : "") + point(200 + i * 60, 600);
    s += "], \"item\": [";
    // Twelve items, x running from 100 to 760 in steps of 60. The negative and fractional members
    // make the parser read real numbers as well as integers.
    for (int i = 0; i < 12; ++i) {
        s += i ? ", " : "";
        s += "{\"x\": " + std::to_string(100 + i * 60) + ", \"y\": 300, \"moveX\": 10, \"moveY\": -5.5, ";
        s += "\"scaleTo\": 1.25, \"scoreX\": " + std::to_string(100 + i * 60) + ", \"scoreY\": 260}";
    }
    // The closing "}}" further down ends first the position object and then the machine itself, so
    // a new machine member has to go in before that object is opened or between the two braces.
    s += "], \"end_button\": " + point(480, 100) + ", \"end_reward_total\": " + point(480, 360) + ", ";
    s += "\"end_reward_detail\": " + point(480, 300) + "}}";
    return s;
}

// The text is built once, by the lambda, on the first call, and lives until the program ends, so
// the returned reference stays valid. Each benchmark fetches it before its timed loop, which keeps
// the building out of the figures and gives them all identical input.
const std::string& loginReply() {
    static const std::string text = [] {
        std::string s = "{\"result_packet\": {\"status\": 0, \"message\": \"success\"}, ";
        s +=
            "\"user_packet\": {\"user_id\": \"1024\", \"user_code\": \"G-1024\", \"facebook_id\": \"10001\", "
            "\"facebook_name\": \"Player One\", \"facebook_pic\": \"http://127.0.0.1:18080/images/p1.png\", "
            "\"check_code\": \"7f3a9c\", \"level\": \"12\", \"exp\": \"4500\", \"min_exp\": \"3000\", "
            "\"max_exp\": \"9000\", \"level_up_bonus\": \"500\", \"coins\": \"250000\", \"gems\": \"15\", "
            "\"msg_count\": \"2\", \"collect_count\": \"1\", \"bonus_date\": \"3600\", \"daily_event\": "
            "\"0\", "
            "\"free_spin\": [";
        for (int i = 0; i < kMachines; ++i)
            s += (i ? ", " : "") + std::to_string(i % 3);
        s += "]}, \"event_notice\": {\"picture\": \"http://127.0.0.1:18080/images/sale.png\", "
             "\"product_id\": [\"coins_199\", \"coins_499\"], \"id\": \"12\", \"button_position\": [" +
             point(320, 140) + ", " + point(640, 140) +
             "], \"button_name\": [\"btn_a.png\", \"btn_b.png\"]}, ";
        s += "\"promotion_packet\": {\"picture\": \"http://127.0.0.1:18080/images/promo.png\", "
             "\"url\": \"http://127.0.0.1:18080/store/other\", \"promotion_game_id\": \"889987970\", "
             "\"open_probability\": \"25\"}, ";
        s += "\"lobby_data\": {\"lobby_version\": \"3\", \"theme_count\": \"50\", "
             "\"lobby_image_checksum\": \"0cc175b9c0f1b6a831c399e269772661\", "
             "\"lobby_image_url\": \"http://127.0.0.1:18080/data/lobby.zip\"}, ";
        s += "\"freecoin_visible\": \"1\", \"bet_data\": {\"max_bet\": [";
        // Twenty steps: levels 1, 6, ... 96 with values 100 to 2000. One operand has to be a
        // std::string, since two character pointers cannot be added; the limit_line loop does the
        // same, with levels 1 to 28 and values 3 to 30.
        for (int i = 0; i < 20; ++i)
            s += (i ? ", " : "") + std::string("{\"level\": \"") + std::to_string(i * 5 + 1) +
                 "\", \"value\": \"" + std::to_string((i + 1) * 100) + "\"}";
        s += "], \"limit_line\": [";
        for (int i = 0; i < 10; ++i)
            s += (i ? ", " : "") + std::string("{\"level\": \"") + std::to_string(i * 3 + 1) +
                 "\", \"value\": \"" + std::to_string(i * 3 + 3) + "\"}";
        s += "]}, \"theme_packet\": [";
        for (int n = 0; n < kMachines; ++n)
            s += (n ? ", " : "") + machine(n);
        s += "]}";
        return s;
    }();
    return text;
}

void BM_LoginUserPacket(benchmark::State& state) {
    const std::string& text = loginReply();
    for (auto _ : state) {
        // The packet's handle goes out of scope inside the loop, so letting go of it is timed
        // along with the reading.
        auto packet = HttpUtil::getLoginUserPacket(text.c_str());
        // Counting the themes catches a reply that parses but loses machines. A run marked with an
        // error is left out of the ratios by the reporter.
        if (!packet || packet->themes.size() != kMachines)
            state.SkipWithError("the reply did not parse");
        benchmark::DoNotOptimize(packet.get());
    }
    // Bytes over all iterations, from which the library works out a throughput next to the time.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    StaticVars::reset();
}
BENCHMARK(BM_LoginUserPacket)->Unit(benchmark::kMicrosecond);

// The plain parse: a document with the same allocator and initial stack, RapidJSON's default parse.
void BM_PlainParse(benchmark::State& state) {
    const std::string& text = loginReply();
    for (auto _ : state) {
        // A null allocator makes the document create its own memory pool. It is constructed anew
        // for each reply, so allocating and freeing the pool count as part of the parse.
        rapidjson::Document document(nullptr, 1024);
        document.Parse(text.c_str());
        if (document.HasParseError())
            state.SkipWithError("the reply did not parse");
        // Passing the address makes the compiler treat the document as used, so the parse cannot
        // be dropped as dead code.
        benchmark::DoNotOptimize(&document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainParse)->Unit(benchmark::kMicrosecond);

// For context: the same text through getResultPacket, which parses it the same way but reads only
// the result, so the difference to getLoginUserPacket is the cost of building the records.
void BM_ResultPacketOnly(benchmark::State& state) {
    const std::string& text = loginReply();
    for (auto _ : state) {
        auto packet = HttpUtil::getResultPacket(text.c_str());
        if (!packet)
            state.SkipWithError("the reply did not parse");
        benchmark::DoNotOptimize(packet.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ResultPacketOnly)->Unit(benchmark::kMicrosecond);

// Console output as usual, then ours / reference in time per reply.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps one time per benchmark function for the ratios. Without repetitions that is the single
    // run's time; with them the median is reported after the individual runs and overwrites them,
    // while mean and deviation are passed over. The times are in each benchmark's own unit, so the
    // ratios hold only while all of them are registered with the same one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median"))
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    // The ratios wait until here because both of a pair's benchmarks must have run.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nlogin reply of %d machines, %zu bytes\n", kMachines, loginReply().size());
        print("BM_LoginUserPacket", "BM_PlainParse", "plain parse (goal <= 1.5)");
        print("BM_ResultPacketOnly", "BM_PlainParse", "plain parse, parse part only");
    }

private:
    // Prints nothing if either time is missing, as when a filter left a benchmark out, or if the
    // reference is not positive, which avoids a division by zero. The names must match the
    // registered functions exactly; name + 3 drops the "BM_" prefix. 300 against 200 microseconds
    // prints 1.500.
    void print(const char* name, const char* reference, const char* what) const {
        auto ours = m_times.find(name), ref = m_times.find(reference);
        if (ours == m_times.end() || ref == m_times.end() || ref->second <= 0)
            return;
        std::printf("%-20s / %-30s %8.3f\n", name + 3, what, ours->second / ref->second);
    }

    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    return runBenchmarks<RatioReporter>(argc, argv);
}
