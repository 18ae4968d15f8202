// The default-printer rule, made for the Brother HL-L2370DW but taking any printer.
#include "default_printer.h"

#include <algorithm>

namespace posquill {

std::string default_printer(const std::vector<std::string>& printers,
                            const std::string& system_default) {
    for (const std::string& name : printers)
        if (name.find("L2370") != std::string::npos || name.find("Brother") != std::string::npos)
            return name;
    if (!system_default.empty() &&
        std::find(printers.begin(), printers.end(), system_default) != printers.end())
        return system_default;
    return printers.empty() ? std::string() : printers.front();
}

} // namespace posquill
