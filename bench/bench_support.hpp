#pragma once
// What the benchmarks share: a scratch folder, a deterministic corpus of mixed Chinese and English
// texts, timing and failure helpers. A header, because every bench/*.cpp becomes a program of its own.

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <random>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "util/result.hpp"
#include "util/utf8.hpp"

namespace korvane::bench {

// A folder of its own under the temporary folder, named `prefix` and a random suffix, removed with its
// contents at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Common Chinese characters, most common first, without those of "数据库", so that the benchmarks'
// Chinese term occurs only where a generator puts it.
inline constexpr std::string_view kCommonHanzi[] = {
    "的", "一", "是", "在", "不", "了", "有", "和", "人", "这", "中", "大", "为", "上", "个", "国", "我",
    "以", "要", "他", "时", "来", "用", "们", "生", "到", "作", "地", "于", "出", "就", "分", "对", "成",
    "会", "可", "主", "发", "年", "动", "同", "工", "也", "能", "下", "过", "子", "说", "产", "种", "面",
    "而", "方", "后", "多", "定", "行", "学", "法", "所", "民", "得", "经", "十", "三", "之", "进", "着",
    "等", "部", "度", "家", "电", "力", "里", "如", "水", "化", "高", "自", "二", "理", "起", "小", "物",
    "现", "实", "加", "量", "都", "两", "体", "制", "机", "当", "使", "点", "从", "业", "本", "去", "把",
    "性", "好", "应", "开", "它", "合", "还", "因", "由", "其", "些", "然", "前", "外", "天", "政", "四",
    "日", "那", "社", "义", "事", "平", "形", "相", "全", "表", "间", "样", "与", "关", "各", "重", "新",
    "线", "内", "正", "心", "反", "你", "明", "看", "原", "又", "么", "利", "比", "或", "但", "质", "气",
    "第", "向", "道", "命", "此", "变", "条", "只", "没", "结", "解", "问", "意", "建", "月", "公", "无",
    "系", "军", "很", "情", "者", "最", "立", "代", "想", "已", "通", "并", "提", "直", "题", "党", "程"};

// English words of programmers' notes, for the corpus below.
inline constexpr std::string_view kEnglishWords[] = {
    "the", "query", "index", "window", "cache", "build", "linker", "thread", "mutex", "vector", "string",
    "server", "client", "socket", "buffer", "kernel", "module", "script", "python", "rust", "memory",
    "pointer", "stack", "heap", "compile", "deploy", "review", "commit", "branch", "merge", "docker",
    "config", "token", "stream", "parser", "schema", "table", "column", "network", "filter", "update"};

// Deterministic texts of 300 to 500 characters (about 400 on average): a serial number that keeps every
// text distinct, then runs of two to four characters of `hanzi` (each closed by a full-width comma)
// and words of `words`, half and half. `marked_term` opens about one text in twenty, so that a query
// for it has a known share of hits. The same seed and pools give the same texts on every run.
class CorpusGenerator {
public:
    // Texts of `min_chars` to `max_chars` characters (roughly: the last piece may pass the bound).
    CorpusGenerator(std::uint64_t seed, std::string_view marked_term, std::span<const std::string_view> hanzi,
                    std::span<const std::string_view> words, std::size_t min_chars = 300, std::size_t max_chars = 500)
        : marked_term_(marked_term), hanzi_(hanzi), words_(words), min_chars_(min_chars),
          span_(max_chars - min_chars + 1), random_(seed) {}

    std::string next(std::uint64_t serial) {
        const std::size_t target = min_chars_ + random_() % span_;
        std::string text = "#";
        text += std::to_string(serial);
        text += ' ';
        std::size_t characters = text.size();
        if (random_() % 20 == 0) {
            text += marked_term_;
            characters += count_code_points(marked_term_);
        }
        while (characters < target) {
            if (random_() % 2 == 0) {
                const std::size_t length = 2 + random_() % 3;
                for (std::size_t i = 0; i < length; ++i) text += hanzi_[random_() % hanzi_.size()];
                text += "，";
                characters += length + 1;
            } else {
                const std::string_view word = words_[random_() % words_.size()];
                text += word;
                text += ' ';
                characters += word.size() + 1;
            }
        }
        return text;
    }

private:
    std::string_view marked_term_;
    std::span<const std::string_view> hanzi_;
    std::span<const std::string_view> words_;
    std::size_t min_chars_;
    std::size_t span_;
    std::mt19937_64 random_;
};

// The value of a step that must succeed; a failure ends the benchmark with `what` and the error.
template <class T>
T require(Result<T> result, std::string_view what) {
    if (!result.ok()) throw std::runtime_error(std::string(what) + ": " + result.error());
    return std::move(result).value();
}

// The number with `digits` digits after the point.
inline std::string fixed(double value, int digits) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(digits) << value;
    return text.str();
}

// Mean wall time of one call over `repetitions` calls of operation(i), in units of `Period`
// (std::micro, std::milli).
template <class Period, class Operation>
double mean_duration(int repetitions, Operation&& operation) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repetitions; ++i) operation(i);
    const std::chrono::duration<double, Period> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / repetitions;
}

}  // namespace korvane::bench
