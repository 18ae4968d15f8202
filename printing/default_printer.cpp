// The default-printer rule, made for the Brother HL-L2370DW but taking any printer.
#include "default_printer.h"

namespace posquill {

std::string default_printer(const std::vector<std::string>& printers) {
    for (const std::string& name : printers)
        if (name.find("L2370") != std::string::npos || name.find("Brother") != std::string::npos)
            return name;
    return printers.empty() ? std::string() : printers.front();
}

} // namespace posquill
