#pragma once

// The whole program over one profile, its window shown so that toasts and overlays have somewhere to appear, with
// quick toasts. Header only: it needs the widgets, which the support library does not link.

#include "app/initial_binding.h"
#include "app/ostrel.h"
#include "service_profile.h"
#include "ui/widgets/overlay_service.h"
#include "ui/widgets/toast_host.h"

#include <chrono>
#include <functional>
#include <memory>

struct ProgramFixture
{
    // beforeStart registers what a test wants instead of the program's own (registration keeps the first).
    explicit ProgramFixture(ServiceProfile& profile, const std::function<void(InitialBinding&)>& beforeStart = {})
        : binding(*profile.kv, *profile.secrets)
    {
        using namespace std::chrono_literals;
        if (beforeStart)
            beforeStart(binding);
        binding.dependencies();
        root = std::make_unique<Ostrel>(binding);
        root->show();
        ToastHost::setTimings(20ms, 5ms);
    }
    ~ProgramFixture()
    {
        ToastHost::resetTimings();
        while (!OverlayService::overlayEntries().isEmpty())
            OverlayService::removeTopOverlay();
    }
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    InitialBinding binding;
    std::unique_ptr<Ostrel> root;
};
