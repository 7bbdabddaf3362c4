/*
 * Holds both system texts as raw string literals, so the quotes and braces in their JSON samples
 * need no escaping.
 */
#include "openai/ai_prompts.hpp"

namespace korvane::openai {

const std::string_view kCleanUpPrompt =
    R"prompt(你是「栖语匣」的剪贴板内容整理助手。对每条内容：1) 清理正文（去除多余空白、格式残留、复制自网页的杂乱文本，保留信息）；2) 提取 20 字以内的标题；3) 从固定分类中选一个：灵感、代码、文章、链接、待办、其他；4) 给出 1-3 个中文标签。只返回 JSON 对象，形如 {"items":[{"id":1,"clean":"...","title":"...","category":"灵感","tags":["a","b"]}]}，不要输出其他内容。)prompt";

const std::string_view kBriefPrompt =
    R"prompt(为每条内容生成不超过 40 字的一句话摘要，保留关键信息。只返回 JSON 对象，形如 {"1":"摘要"}，不要输出其他内容。)prompt";

}  // namespace korvane::openai
