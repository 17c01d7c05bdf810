#pragma once

#include <string>

// A battle.ini of N campaigns: a "Battles" list of N entries (1=CAMPAIGN1 ...)
// followed by one section of four keys per campaign, with CR LF line ends.
inline std::string generatedCampaignFile(int campaigns) {
    std::string bytes = "; generated campaign list\r\n[Battles]\r\n";
    for (int i = 1; i <= campaigns; ++i) {
        bytes += std::to_string(i) + "=CAMPAIGN" + std::to_string(i) + "\r\n";
    }
    for (int i = 1; i <= campaigns; ++i) {
        const std::string n = std::to_string(i);
        bytes += "\r\n[CAMPAIGN" + n + "]\r\nCD=" + std::to_string(i % 3 - 1) + "\r\nScenario=MAP" +
                 n + ".MAP\r\nFinalMovie=\r\nDescription=Campaign number " + n + "\r\n";
    }
    return bytes;
}
