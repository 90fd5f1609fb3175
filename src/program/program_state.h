#pragma once
#include <cstdint>

namespace program {

class Observer;

// What start-up and the ending keep about the run.
struct ProgramState {
  Observer* observer = nullptr;  // never null while the machine is powered on
  // 0 while running and after endProgram; the reported code after a report.
  std::uint16_t endCode = 0;
  bool ending = false;   // the ending has begun; it raises no further errors
  int signalStatus = 0;  // set when a termination request ends the program
  bool started = false;  // start-up has recorded the machine state and installed its handlers
  // What start-up recorded, to be put back at the end.
  struct Recorded {
    std::uint8_t videoMode = 0x03;
    std::uint8_t textRows = 25;
    std::uint8_t cursorRow = 0, cursorColumn = 0;
    std::uint16_t equipmentWord = 0;
    bool breakChecking = true;
  } recorded;
};

extern ProgramState state;

}  // namespace program
