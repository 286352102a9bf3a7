<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
<context>
    <name>SettingsWindow</name>
    <message>
        <location filename="SettingsWindow.cpp" line="34"/>
        <source>Tavrimo Settings</source>
        <translation>Настройки Tavrimo</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="40"/>
        <location filename="SettingsWindow.cpp" line="51"/>
        <source>Repair key</source>
        <translation>Клавиша исправления</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="44"/>
        <source>Select text typed on the wrong keyboard layout, or just type it, and press the repair key: the text is repaired where it stands.</source>
        <translation>Выделите текст, набранный не в той раскладке, или просто наберите его и нажмите клавишу исправления: текст будет исправлен там, где он стоит.</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="47"/>
        <source>&amp;Repair text with a key</source>
        <translation>&amp;Исправлять текст клавишей</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="52"/>
        <source>Press the keys to use, such as Ctrl+Alt+Y</source>
        <translation>Нажмите нужные клавиши, например Ctrl+Alt+Y</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="53"/>
        <source>&amp;Key:</source>
        <translation>&amp;Клавиша:</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="57"/>
        <source>Take this key &amp;all the same</source>
        <translation>&amp;Всё равно занять эту клавишу</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="65"/>
        <source>This desktop keeps its shortcuts in a file of yours. Add this line to it:</source>
        <translation>Это окружение хранит сочетания клавиш в вашем файле настроек. Добавьте в него строку:</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="66"/>
        <source>Bind a key to this command in your desktop&apos;s keyboard settings:</source>
        <translation>Назначьте клавишу этой команде в настройках клавиатуры вашего окружения:</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="72"/>
        <source>Correction as you type</source>
        <translation>Исправление при наборе</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="74"/>
        <source>&amp;Correct words typed on the wrong layout as you type</source>
        <translation>&amp;Исправлять слова, набранные не в той раскладке, прямо при наборе</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="78"/>
        <source>Key that turns correction on and off</source>
        <translation>Клавиша, включающая и выключающая исправление</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="79"/>
        <source>Press the keys to use, such as Shift+Pause</source>
        <translation>Нажмите нужные клавиши, например Shift+Pause</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="80"/>
        <source>&amp;On and off with:</source>
        <translation>&amp;Включать и выключать:</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="82"/>
        <source>Correct in &amp;terminals too</source>
        <translation>Исправлять и в &amp;терминалах</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="84"/>
        <source>O&amp;ff in these applications, one a line:</source>
        <translation>&amp;Не исправлять в этих приложениях, по одному в строке:</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="87"/>
        <source>Applications where correction stays off</source>
        <translation>Приложения, в которых исправление выключено</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="93"/>
        <source>IBus: add the input source &quot;Tavrimo&quot; in the desktop&apos;s keyboard settings (GNOME: Settings, Keyboard, Input Sources, +; elsewhere: ibus-setup, Input Method, Add), then choose it with Super+Space.</source>
        <translation>IBus: добавьте источник ввода «Tavrimo» в настройках клавиатуры (GNOME: Параметры, Клавиатура, Источники ввода, +; в других окружениях: ibus-setup, Метод ввода, Добавить), затем выберите его сочетанием Super+Пробел.</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="97"/>
        <source>Fcitx5: open Fcitx 5 Configuration (fcitx5-configtool), add &quot;Tavrimo&quot; to the input methods and apply.</source>
        <translation>Fcitx5: откройте настройку Fcitx 5 (fcitx5-configtool), добавьте «Tavrimo» в методы ввода и примените.</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="100"/>
        <source>Neither IBus nor Fcitx5 is installed here: correction as you type works through one of them. Install one (package ibus or fcitx5) with Tavrimo&apos;s input method, then come back.</source>
        <translation>Здесь не установлены ни IBus, ни Fcitx5, а исправление при наборе работает через один из них. Установите один (пакет ibus или fcitx5) с методом ввода Tavrimo и вернитесь сюда.</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="102"/>
        <source>These steps are yours to take; this window cannot take them:</source>
        <translation>Эти шаги нужно сделать вам самим, окно не может сделать их за вас:</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="111"/>
        <source>&amp;Save</source>
        <translation>&amp;Сохранить</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="113"/>
        <source>C&amp;lose</source>
        <translation>&amp;Закрыть</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="135"/>
        <source>%1 has problems; the defaults stand in for these settings:
%2</source>
        <translation>В %1 есть ошибки; вместо этих настроек действуют значения по умолчанию:
%2</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="158"/>
        <source>%1 is free on this desktop.</source>
        <translation>%1 в этом окружении свободна.</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="163"/>
        <source>%1 is taken by %2. Choose another key, or take it all the same.</source>
        <translation>%1 уже занята: %2. Выберите другую клавишу или всё равно займите эту.</translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="164"/>
        <source>, and by </source>
        <translation>, а также </translation>
    </message>
    <message>
        <location filename="SettingsWindow.cpp" line="185"/>
        <source>Saved to %1.</source>
        <translation>Сохранено в %1.</translation>
    </message>
</context>
</TS>
