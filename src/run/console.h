// ConsoleChannel: the console, the program's standard output, which only the
// run writes.
#ifndef QUIBTRAK_RUN_CONSOLE_H_
#define QUIBTRAK_RUN_CONSOLE_H_

#include <string_view>

namespace quibtrak {

// The console: standard output. Every write is handed over at once, so that
// all that was written is there, in order, whenever the run ends; a console
// nobody reads any more does not stop the run.
class ConsoleChannel {
 public:
  // Appends `text`.
  void WriteText(std::string_view text);

  // Appends `text` and a line end (CR LF).
  void WriteLine(std::string_view text);
};

}  // namespace quibtrak

#endif  // QUIBTRAK_RUN_CONSOLE_H_
