// Everything the library offers.
#pragma once
#include <brindle/archive.h>
#include <brindle/formats.h>
#include <brindle/messages.h>
#include <brindle/options.h>
#include <brindle/result.h>
#include <brindle/run.h>
#include <brindle/xmem.h>
