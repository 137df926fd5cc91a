/*
 * Formats messages at once but holds them until Print, which passes each as data so its percent
 * signs stay literal.
 */
#include "common/message_list.h"

#include <cstdarg>

#include "common/log.h"
#include "common/text.h"

void MessageList::Add(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  texts_.push_back(FormatTextList(format, args));
  va_end(args);
}

void MessageList::Print() {
  for (const std::string& text : texts_) LogPrintf("%s", text.c_str());
  texts_.clear();
}
