package com.kvgames.slots;

import java.awt.BorderLayout;
import java.awt.FlowLayout;
import java.awt.Frame;
import java.awt.GraphicsEnvironment;
import java.util.ArrayList;
import java.util.List;
import javax.swing.BorderFactory;
import javax.swing.JButton;
import javax.swing.JDialog;
import javax.swing.JPanel;
import javax.swing.JTextArea;
import javax.swing.SwingUtilities;
import javax.swing.WindowConstants;

/**
 * The native alerts of the desktop host. An alert is kept until one of its buttons is pressed: by the
 * player in a real dialog when the host has a display, or by the launcher for a script ({@link #answer}).
 * Pressing a button runs its callback handle in the game and gives the other handle back unrun.
 *
 * <p>A button whose text is empty is not shown and cannot be pressed (the maintenance notice has only
 * its second button). The newest alert is the one shown; an older one comes back when it is answered.
 *
 * <p>{@code slotgame.alertChoice} (or {@link #setChoice}) = {@code first}, {@code second} or {@code none}
 * answers every alert at once instead, for tests that do not care about alerts.
 */
public final class DesktopAlerts {
    private static final class Alert {
        final SlotHost host;
        final String title;
        final String message;
        final String[] buttons;
        final long[] handles;
        JDialog dialog; // guarded by lock

        Alert(SlotHost host, String title, String message, String[] buttons, long[] handles) {
            this.host = host;
            this.title = title;
            this.message = message;
            this.buttons = buttons;
            this.handles = handles;
        }
    }

    private static final Object lock = new Object();
    private static final List<Alert> shown = new ArrayList<>();
    private static String choice;

    private DesktopAlerts() {
    }

    static void show(SlotHost host, String title, String message, String firstButton, long firstHandle,
            String secondButton, long secondHandle) {
        Alert alert = new Alert(host, text(title), text(message),
                new String[] {text(firstButton), text(secondButton)}, new long[] {firstHandle, secondHandle});
        String auto = choice();
        SlotHost.say("alert \"" + alert.title + "\": " + alert.message + " [" + alert.buttons[0] + "|"
                + alert.buttons[1] + "]");
        if (!auto.isEmpty()) {
            answerAtOnce(alert, auto);
            return;
        }
        synchronized (lock) {
            shown.add(alert);
        }
        if (!GraphicsEnvironment.isHeadless()) {
            SwingUtilities.invokeLater(() -> openDialog(alert));
        }
    }

    /** The alert being shown as {title, message, first button, second button}, or null. */
    public static String[] current() {
        synchronized (lock) {
            if (shown.isEmpty()) {
                return null;
            }
            Alert a = shown.get(shown.size() - 1);
            return new String[] {a.title, a.message, a.buttons[0], a.buttons[1]};
        }
    }

    /**
     * Presses button 1 or 2 of the alert being shown. Main thread. "" when it was pressed, otherwise why
     * not.
     */
    public static String answer(int button) {
        Alert alert;
        synchronized (lock) {
            if (shown.isEmpty()) {
                return "no alert is shown";
            }
            alert = shown.get(shown.size() - 1);
        }
        if (button < 1 || button > 2 || alert.buttons[button - 1].isEmpty()) {
            return "the alert has no button " + button + " (it shows "
                    + String.join(" and ", shownButtons(alert)) + ")";
        }
        press(alert, button - 1);
        return "";
    }

    public static void setChoice(String value) {
        synchronized (lock) {
            choice = value;
        }
    }

    // A button pressed in the dialog or by the script: the first press wins.
    private static void press(Alert alert, int index) {
        JDialog dialog;
        synchronized (lock) {
            if (!shown.remove(alert)) {
                return;
            }
            dialog = alert.dialog;
        }
        SlotHost.say("alert \"" + alert.title + "\" -> " + alert.buttons[index]);
        if (dialog != null) {
            SwingUtilities.invokeLater(dialog::dispose);
        }
        alert.host.giveBack(alert.handles[index], alert.handles[1 - index]);
    }

    private static void answerAtOnce(Alert alert, String auto) {
        int index = auto.equals("second") && !alert.buttons[1].isEmpty() ? 1 : 0;
        if (auto.equals("none")) {
            alert.host.giveBack(0, alert.handles[0]);
            alert.host.giveBack(0, alert.handles[1]);
            SlotHost.say("alert \"" + alert.title + "\" -> nothing");
            return;
        }
        SlotHost.say("alert \"" + alert.title + "\" -> " + alert.buttons[index]);
        alert.host.giveBack(alert.handles[index], alert.handles[1 - index]);
    }

    // Swing's thread. The dialog cannot be closed without a choice: the game waits for one.
    private static void openDialog(Alert alert) {
        synchronized (lock) {
            if (!shown.contains(alert)) {
                return; // answered before the dialog could open
            }
        }
        JDialog dialog = new JDialog((Frame) null, alert.title, false);
        dialog.setDefaultCloseOperation(WindowConstants.DO_NOTHING_ON_CLOSE);
        JTextArea message = new JTextArea(alert.message);
        message.setEditable(false);
        message.setOpaque(false);
        message.setLineWrap(true);
        message.setWrapStyleWord(true);
        message.setColumns(32);
        message.setFocusable(false); // the buttons take the keyboard: Enter presses the focused one
        JPanel buttons = new JPanel(new FlowLayout(FlowLayout.RIGHT));
        for (int i = 0; i < 2; ++i) {
            if (alert.buttons[i].isEmpty()) {
                continue;
            }
            final int index = i;
            JButton button = new JButton(alert.buttons[i]);
            // The callback belongs to the game's main thread.
            button.addActionListener(e -> SlotSurface.queueEvent(() -> press(alert, index)));
            buttons.add(button);
        }
        JPanel content = new JPanel(new BorderLayout(12, 12));
        content.setBorder(BorderFactory.createEmptyBorder(16, 16, 12, 16));
        content.add(message, BorderLayout.CENTER);
        content.add(buttons, BorderLayout.SOUTH);
        dialog.setContentPane(content);
        dialog.pack();
        dialog.setLocationRelativeTo(null);
        dialog.setAlwaysOnTop(true);
        synchronized (lock) {
            if (!shown.contains(alert)) {
                dialog.dispose();
                return;
            }
            alert.dialog = dialog;
        }
        dialog.setVisible(true);
    }

    /** An address the game opened, shown in a dialog when there is a display (nothing waits for it). */
    static void showAddress(String url) {
        if (GraphicsEnvironment.isHeadless()) {
            return;
        }
        SwingUtilities.invokeLater(() -> {
            JDialog dialog = new JDialog((Frame) null, "Open address", false);
            JTextArea address = new JTextArea(url);
            address.setEditable(false);
            address.setLineWrap(true);
            address.setColumns(40);
            address.setFocusable(false);
            JButton ok = new JButton("OK");
            ok.addActionListener(e -> dialog.dispose());
            JPanel buttons = new JPanel(new FlowLayout(FlowLayout.RIGHT));
            buttons.add(ok);
            JPanel content = new JPanel(new BorderLayout(12, 12));
            content.setBorder(BorderFactory.createEmptyBorder(16, 16, 12, 16));
            content.add(address, BorderLayout.CENTER);
            content.add(buttons, BorderLayout.SOUTH);
            dialog.setContentPane(content);
            dialog.pack();
            dialog.setLocationRelativeTo(null);
            dialog.setAlwaysOnTop(true);
            dialog.setVisible(true);
        });
    }

    private static List<String> shownButtons(Alert alert) {
        List<String> out = new ArrayList<>();
        for (int i = 0; i < 2; ++i) {
            if (!alert.buttons[i].isEmpty()) {
                out.add((i + 1) + " \"" + alert.buttons[i] + "\"");
            }
        }
        if (out.isEmpty()) {
            out.add("no button");
        }
        return out;
    }

    private static String choice() {
        synchronized (lock) {
            if (choice != null) {
                return choice;
            }
        }
        String value = System.getProperty("slotgame.alertChoice");
        return value == null ? "" : value;
    }

    private static String text(String s) {
        return s == null ? "" : s;
    }
}
