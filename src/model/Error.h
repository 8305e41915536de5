#pragma once

#include <QString>

#include <exception>
#include <string>

namespace burnboard {

// Base of every error the app shows: its description is the text the user sees.
class Error : public std::exception {
public:
    explicit Error(QString description) : m_description(std::move(description)), m_what(m_description.toStdString()) {}
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

} // namespace burnboard
