// Saves the key read from standard input and reports what the keyring said.
#include "storage/KeychainStore.h"

#include <cstdio>
#include <iostream>
#include <string>

int main() {
    using namespace burnboard;
    std::string key;
    std::getline(std::cin, key);
    try {
        ConnectionSecrets::saveAPIKey(QString::fromStdString(key), CodingApp::cursor);
        std::printf("save: ok\n");
    } catch (const KeychainError& error) {
        std::printf("save: %s\n", qPrintable(error.description()));
    }
    std::printf("has: %s\n", ConnectionSecrets::hasAPIKey(CodingApp::cursor) ? "yes" : "no");
    return 0;
}
