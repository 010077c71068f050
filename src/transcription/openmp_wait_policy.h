#pragma once
// whisper.cpp's workers meet at an OpenMP barrier after every step of the network, many times a second.
// libgomp's default lets a waiting worker spin first; on a machine busy with other work the spinning workers
// take the cores that the one still working needs, and a run takes many times as long. Passive waiting sleeps
// in the kernel instead. libgomp reads the policy once, as the process loads, so a program that runs the
// engine calls start_with_passive_openmp_wait() first thing in main(). A policy set by the user is kept.
//
// Threads: start_with_passive_openmp_wait before any other thread exists; openmp_wait_policy from any thread.

#include <string>

namespace pv::transcription {

void start_with_passive_openmp_wait(char** argv);

// The wait policy the process started its OpenMP runtime with, "" when none was set.
std::string openmp_wait_policy();

}  // namespace pv::transcription
