#pragma once

#include <chrono>
#include <map>
#include <string>

// Mean wall time per iteration of each named benchmark, kept for the ratio
// lines a benchmark program prints after the run: Google Benchmark's own
// figures cannot be read back from inside the program.

inline std::map<std::string, double> &means()
{
    static std::map<std::string, double> m;
    return m;
}

// Times the measured part of each iteration; its mean is recorded under its
// name when the benchmark function returns.
class Timer
{
public:
    explicit Timer(std::string name) : m_name(std::move(name)) {}
    void start() { m_start = std::chrono::steady_clock::now(); }
    void stop() { add(std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count()); }
    void add(double seconds)
    {
        m_total += seconds;
        ++m_count;
    }
    ~Timer()
    {
        if (m_count)
            means()[m_name] = m_total / m_count;
    }

private:
    std::string m_name;
    std::chrono::steady_clock::time_point m_start;
    double m_total = 0;
    long m_count = 0;
};
