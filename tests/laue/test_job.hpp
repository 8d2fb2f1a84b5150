// The job the tests of one science binary work on: a record of their own,
// never the application's. Tests set what they read in it first, as they
// would on a job just opened.
#ifndef TESTS_LAUE_TEST_JOB_HPP
#define TESTS_LAUE_TEST_JOB_HPP

#include "laue/job/job_state.hpp"

inline tessaryne::job_state js;

#endif
