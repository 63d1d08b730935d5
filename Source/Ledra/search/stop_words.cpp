/*
 * Loads the stop words and puts their file in order on the way. loadStopWords fills the list
 * through readStopWords, whose result decides whether writeStopWords' text replaces the file at
 * the same path. A file already in strict order is only read, even when it holds blank lines or
 * padded words.
 */
#include "Source/Ledra/search/stop_words.h"

#include <fstream>
#include <sstream>

#include "Source/Ledra/repository/session/folder_settings.h"
#include "qor/exceptions.h"
#include "qor/file.h"

using qor::STRING;

STRING stopWordsFilePath() { return storageRoot() + stopWordsFileName; }

bool readStopWords(std::istream& stream, StopWordList& words)
{
    words.setGrowthStep(32);
    bool rewriteDue = false;
    uint32_t count = 0;
    STRING line;
    while (stream.rdstate() == std::ios::goodbit) {
        line.readLine(stream);
        line.stripBlanks();
        if (line.isEmpty())
            continue;
        if (words.findElement(line) < 0)
            words.addElement(line);
        ++count;
        // A word that is not greater than every word before it.
        if (!rewriteDue && words[words.size() - 1].compare(line) != 0)
            rewriteDue = true;
    }
    // A repeat of the greatest word so far passes the test in the loop, and the counts catch it:
    // b, b gives count 2 against size 1. The list must come in empty, as words already in it would
    // distort both tests.
    return rewriteDue || count != words.size();
}

void writeStopWords(std::ostream& stream, const StopWordList& words)
{
    for (uint32_t i = 0; i < words.size(); ++i) {
        stream.write(words[i].getText(), words[i].getLength());
        stream.write("\r\n", 2);
    }
}

StopWordList loadStopWords(const STRING& path)
{
    StopWordList words;
    if (qor::exists(path) != 1)
        return words;
    bool rewriteDue = false;
    {
        // The inner scope closes the file before it is replaced below.
        std::ifstream stream;
        try {
            stream = qor::openStreamForReading(path);
        } catch (const qor::OpenReadError&) {
            // A list nobody may read is no list, and nothing to put in order.
            return words;
        }
        rewriteDue = readStopWords(stream, words);
    }
    if (!rewriteDue)
        return words;
    std::ostringstream text;
    writeStopWords(text, words);
    const std::string bytes = text.str();
    STRING content;
    content.assignText(bytes.data(), static_cast<int>(bytes.size()));
    if (content.writeToFile(path.getText()))
        throw qor::WriteError(path, 0);
    return words;
}
