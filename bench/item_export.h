#pragma once
// The generated documents that the XML benchmarks share: an item export shaped like the
// report action's (folders of files and task lists, ISO-8859-1), the same in every run.

#include <cstddef>
#include <string>

namespace bench {

// A pseudo-random sequence that is the same in every run.
struct Sequence {
    unsigned seed = 12345;
    unsigned operator()() { return seed = seed * 1103515245u + 12345u; }
};

// One export of a company folder: folders of 20 files and a task list each.
inline std::string exportDocument(std::size_t bytes)
{
    std::string out;
    out.reserve(bytes + 4096);
    out += "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?>\n"
           "<CompanyFolder ID=\"1\" name=\"Company\" created=\"03.02.2021 09:15:00\" modified=\"17.11.2023 16:42:10\" "
           "reminder=\"0\">\n<description><![CDATA[The company's shared tree]]></description>\n";
    unsigned id = 2;
    Sequence next;
    while (out.size() < bytes) {
        const unsigned folder = id++;
        out += "<Folder ID=\"" + std::to_string(folder) + "\" name=\"Projekt " + std::to_string(folder) +
               " &amp; Angebote\" created=\"04.02.2021\" modified=\"12.06.2023 08:01:55\" reminder=\"0\">\n"
               "<description><![CDATA[Offers & running projects of department " +
               std::to_string(folder % 17) + "]]></description>\n";
        for (int i = 0; i < 20; ++i) {
            const unsigned file = id++;
            out += "<File ID=\"" + std::to_string(file) + "\" name=\"Angebot M\xFCller " + std::to_string(file) +
                   ".pdf\" created=\"05.02.2021 10:00:00\" modified=\"05.02.2021 10:00:00\" reminder=\"0\" "
                   "mimeType=\"application/pdf\" fileSize=\"" +
                   std::to_string(next() % 10000000) + "\">\n<description><![CDATA[Signed offer, see \"Terms\" \xA7 " +
                   std::to_string(next() % 20) + ", checked by Stra\xDF" "er]]></description>\n</File>\n";
        }
        const unsigned list = id++;
        const unsigned task = id++;
        out += "<TaskList ID=\"" + std::to_string(list) +
               "\" name=\"Open points\" created=\"07.02.2021\" modified=\"07.02.2021\" reminder=\"0\">\n"
               "<description><![CDATA[]]></description>\n<Task ID=\"" +
               std::to_string(task) +
               "\" name=\"Check prices\" created=\"07.02.2021 09:00:00\" modified=\"08.02.2021 10:30:00\" "
               "reminder=\"0\" customerRef=\"K-77\" module=\"offer\" badFunction=\"\" release=\"2.1\" status=\"open\" "
               "type=\"task\" priority=\"2\" estEffort=\"2.00\" actEffort=\"0\" assignedTo=\"jdoe\" completed=\"0\">\n"
               "<description><![CDATA[Prices in DM, not in EUR]]></description>\n"
               "<externalRemarks>Customer asks for a &quot;fixed&quot; price &#215; 2 &lt;urgent&gt;</externalRemarks>\n"
               "<internalRemarks>Line one\nline two</internalRemarks>\n</Task>\n</TaskList>\n</Folder>\n";
    }
    out += "</CompanyFolder>\n";
    return out;
}

} // namespace bench
